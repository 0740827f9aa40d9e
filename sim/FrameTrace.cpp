/*
 * Records each frame in a bounded in-memory deque and, once OpenFile succeeds, in a trace file,
 * under one mutex so threads can record and read at the same time. Record stamps the entry with
 * MonotonicMs, writes and flushes its line to the file, then stores it and drops the oldest entry
 * past kMaxEntries.
 */
#include "sim/FrameTrace.h"

#include <cerrno>
#include <chrono>
#include <cstring>

int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string FormatTraceLine(const TraceEntry& entry)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // For example, an entry at 1500 ms, sent, with bytes 0x0A 0xFF gives "1500 tx 0A FF".
    std::string line = std::to_string(entry.ms) + (entry.tx ? " tx" : " rx");
    line.reserve(line.size() + entry.bytes.size() * 3);
    for (uint8_t b : entry.bytes) {
        line += ' ';
        line += kHex[b >> 4];
        line += kHex[b & 0x0F];
    }
    return line;
}

CFrameTrace::~CFrameTrace()
{
    if (m_file)
        std::fclose(m_file);
}

bool CFrameTrace::OpenFile(const std::string& path, std::string& error)
{
    // The file is opened before the lock is taken, and any earlier trace file is closed and
    // replaced only once the new one has opened.
    std::FILE* f = std::fopen(path.c_str(), "we");
    if (!f) {
        error = "cannot write the trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = f;
    return true;
}

void CFrameTrace::Record(bool tx, std::span<const uint8_t> bytes)
{
    TraceEntry e{MonotonicMs(), tx, {bytes.begin(), bytes.end()}};
    std::lock_guard lock(m_mutex);
    if (m_file) {
        const std::string line = FormatTraceLine(e);
        std::fprintf(m_file, "%s\n", line.c_str());
        // Each line is flushed at once, so a reader of the file sees it without waiting for the
        // buffer to fill.
        std::fflush(m_file);
    }
    m_entries.push_back(std::move(e));
    if (m_entries.size() > kMaxEntries)
        m_entries.pop_front();
}

std::vector<TraceEntry> CFrameTrace::Entries() const
{
    std::lock_guard lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

void CFrameTrace::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}
