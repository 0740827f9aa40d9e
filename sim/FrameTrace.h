#pragma once
// Every frame or report a simulated board sends (tx) or receives (rx), time-stamped with the
// monotonic clock in milliseconds (CLOCK_MONOTONIC, so traces of two processes on one machine
// line up). Kept in memory for tests (the newest kMaxEntries) and, when asked, appended to a
// file as "<ms> <tx|rx> <hex bytes separated by blanks>".
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

struct TraceEntry {
    int64_t ms = 0;
    bool tx = false;
    std::vector<uint8_t> bytes;
};

std::string FormatTraceLine(const TraceEntry& entry);
int64_t MonotonicMs();

class CFrameTrace {
public:
    static constexpr std::size_t kMaxEntries = 20000;

    CFrameTrace() = default;
    ~CFrameTrace();
    CFrameTrace(const CFrameTrace&) = delete;
    CFrameTrace& operator=(const CFrameTrace&) = delete;

    // Creates or truncates `path`; false with `error` set when it cannot be opened.
    bool OpenFile(const std::string& path, std::string& error);
    void Record(bool tx, std::span<const uint8_t> bytes);
    std::vector<TraceEntry> Entries() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<TraceEntry> m_entries;
    std::FILE* m_file = nullptr;
};
