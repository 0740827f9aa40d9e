/*
 * Keeps every posted notification with the time it arrived, guarded by one mutex so the poller's
 * thread can post while a test reads. Every query first copies the whole list through Entries and
 * then filters the copy outside the lock, so a query holds the lock only for that copy.
 * DeviceNotes keeps device notifications but drops DEVICE_NOTIFY_STATUS ones, and Has and Count
 * match code and parameter pairs against that filtered list. LogLines keeps only log texts, and
 * Clear empties the list between steps of a test.
 */
#pragma once
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/NotifySink.h"
#include "protocol/Device.h"

// Every notification the poller, CDevice and the log post, kept in order. Nothing drains it
// while the poller runs unless a test asks: the poller must never depend on it.
class CRecorder final : public INotifySink {
public:
    void Post(Notification n) override
    {
        std::lock_guard lock(m_mutex);
        m_notes.push_back({std::chrono::steady_clock::now(), std::move(n)});
    }
    struct Entry {
        std::chrono::steady_clock::time_point at;
        Notification note;
    };
    std::vector<Entry> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_notes;
    }
    // Status notes are left out, so Has and Count can only ever match device codes other than
    // DEVICE_NOTIFY_STATUS.
    std::vector<std::pair<int64_t, int64_t>> DeviceNotes() const
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& e : Entries())
            if (e.note.message == WM_DEVICE_NOTIFY && e.note.wParam != DEVICE_NOTIFY_STATUS)
                out.emplace_back(e.note.wParam, e.note.lParam);
        return out;
    }
    bool Has(int64_t code, int64_t param) const
    {
        auto n = DeviceNotes();
        return std::find(n.begin(), n.end(), std::make_pair(code, param)) != n.end();
    }
    std::size_t Count(int64_t code, int64_t param) const
    {
        auto n = DeviceNotes();
        // Counts exact pairs, so a note posted twice with the same code and parameter counts as 2.
        return static_cast<std::size_t>(std::count(n.begin(), n.end(), std::make_pair(code, param)));
    }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> out;
        for (const auto& e : Entries())
            if (e.note.message == WM_LOG_MESSAGE)
                out.push_back(e.note.text);
        return out;
    }
    // Counts lines that contain the text at least once, not how many times it occurs in all.
    std::size_t LinesContaining(const std::string& text) const
    {
        auto lines = LogLines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.find(text) != std::string::npos; }));
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_notes.clear();
    }

private:
    // Mutable so the const queries can still lock it.
    mutable std::mutex m_mutex;
    std::vector<Entry> m_notes;
};

