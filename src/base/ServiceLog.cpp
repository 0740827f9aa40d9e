/*
 * Formats and writes service-log entries. LogMessage renders a printf format through LogV, which
 * adds a source tag when enabled and calls WriteEntry. WriteEntry builds a comma-separated file
 * line and a spaced display line from one timestamp. One mutex guards the settings and covers each
 * whole entry's file write, and the display notification is posted after that mutex is released.
 */
#include "base/ServiceLog.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "base/NotifySink.h"

std::string_view LogLevelName(int level)
{
    static constexpr std::array<std::string_view, 5> kNames{
        "Minor", "Major", "Warning", "** Error **", "********** FATAL ERROR **********"};
    // Any level outside 0 to 4 is named "Unknown" rather than reading past the table.
    return level >= 0 && level < static_cast<int>(kNames.size()) ? kNames[level] : "Unknown";
}

void CServiceLog::SetPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
}

std::string CServiceLog::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void CServiceLog::SetDisplaySink(INotifySink* sink)
{
    std::lock_guard lock(m_mutex);
    m_display = sink;
}

void CServiceLog::SetWithSource(bool withSource)
{
    std::lock_guard lock(m_mutex);
    m_withSource = withSource;
}

void CServiceLog::SetMinorEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_minorEnabled = enabled;
}

std::string CServiceLog::SourceTag(const char* sourcePath, int callSite)
{
    std::string_view path(sourcePath);
    if (auto slash = path.find_last_of("/\\"); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    // Cuts at the first dot, not the last: "src/protocol/Device.cpp" with 1001 gives "Device
    // (1001):", and "a.b.cpp" gives "a".
    if (auto dot = path.find('.'); dot != std::string_view::npos)
        path = path.substr(0, dot);
    char tag[256];
    std::snprintf(tag, sizeof tag, "%.*s (%d):", static_cast<int>(path.size()), path.data(), callSite);
    return tag;
}

namespace {
std::string Cut(std::string s, std::size_t max)
{
    if (s.size() > max)
        s.resize(max);
    return s;
}
} // namespace

void CServiceLog::WriteEntry(int level, std::string_view message, std::string_view sourceTag)
{
    std::string display;
    INotifySink* sink = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Minor entries are dropped before any formatting or file access.
        if (!m_minorEnabled && level == LOG_MINOR)
            return;

        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        const std::string_view levelName = LogLevelName(level);
        const int msgLen = static_cast<int>(message.size());
        const int tagLen = static_cast<int>(sourceTag.size());
        const int lvlLen = static_cast<int>(levelName.size());

        char buf[4096];
        // n is the untruncated length snprintf reports, so the copy takes at most the 4095 bytes
        // actually in buf. The file line is then cut to 1023 characters, and its newline brings it
        // to 1024.
        int n;
        // File line fields: "MM/DD/YYYY,HH:MM:SS,tag,level,message", with the tag field left out
        // when there is no tag.
        if (!sourceTag.empty())
            n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d,%02d:%02d:%02d,%.*s,%.*s,%.*s", tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, tagLen,
                              sourceTag.data(), lvlLen, levelName.data(), msgLen, message.data());
        else
            n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d,%02d:%02d:%02d,%.*s,%.*s", tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, lvlLen,
                              levelName.data(), msgLen, message.data());
        // The line keeps its newline even when the text fills it.
        std::string fileLine = Cut(std::string(buf, std::min<std::size_t>(n, sizeof buf - 1)), kMaxLine - 1) + "\n";

        // An empty path writes no file; the display line is still built.
        if (!m_path.empty()) {
            // Opened and closed per entry so the file can be copied while we run and nothing is
            // lost if the program ends abruptly. O_APPEND keeps other writers' lines whole.
            int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            // A failed open or write is not reported; the entry is simply absent from the file.
            if (fd >= 0) {
                [[maybe_unused]] ssize_t w = ::write(fd, fileLine.data(), fileLine.size());
                ::close(fd);
            }
        }

        if (m_display) {
            // The display form: "MM/DD/YYYY HH:MM:SS: tag level - message".
            if (!sourceTag.empty())
                n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d: %.*s %.*s - %.*s", tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, tagLen,
                                  sourceTag.data(), lvlLen, levelName.data(), msgLen, message.data());
            else
                n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d: %.*s %.*s", tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, lvlLen,
                                  levelName.data(), msgLen, message.data());
            // The display line carries no newline, so it keeps the full kMaxLine of 1024
            // characters.
            display = Cut(std::string(buf, std::min<std::size_t>(n, sizeof buf - 1)), kMaxLine);
            sink = m_display;
        }
    }
    // Posted after the lock is released: a receiver that logs cannot deadlock with us.
    if (sink)
        sink->Post(Notification{WM_LOG_MESSAGE, 0, level, std::move(display)});
}

void CServiceLog::LogV(const char* sourcePath, int callSite, int level, const char* format, va_list args)
{
    // vsnprintf truncates a longer rendering to kMaxMessage characters plus the terminator.
    char message[kMaxMessage + 1];
    std::vsnprintf(message, sizeof message, format, args);
    bool withSource;
    {
        // Read under a short lock of its own that is released, because WriteEntry takes the same
        // non-recursive mutex again.
        std::lock_guard lock(m_mutex);
        withSource = m_withSource;
    }
    // A null sourcePath gives an empty tag, which WriteEntry writes as no tag field.
    const std::string tag = (sourcePath && withSource) ? SourceTag(sourcePath, callSite) : std::string();
    WriteEntry(level, message, tag);
}

CServiceLog& ServiceLog()
{
    // A function-local static is built on the first call, once, even when threads reach it
    // together.
    static CServiceLog log;
    return log;
}

void LogMessage(CServiceLog& log, const char* sourcePath, int callSite, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.LogV(sourcePath, callSite, level, format, args);
    va_end(args);
}
