#pragma once
// The service log: one line per event in "QelOlvane.log" and one display line for the log
// pane. Any thread may log; entries never interleave within a line.
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

class INotifySink;

enum LogLevel : int {
    LOG_MINOR = 0, // never written unless minor entries are enabled
    LOG_MAJOR = 1,
    LOG_WARNING = 2,
    LOG_ERROR = 3,
    LOG_FATAL = 4,
};

std::string_view LogLevelName(int level);

class CServiceLog {
public:
    static constexpr std::size_t kMaxMessage = 1023;
    static constexpr std::size_t kMaxLine = 1024;

    void SetPath(std::string path);
    std::string Path() const;
    // The display lines go here, posted as WM_LOG_MESSAGE after the log's lock is released.
    void SetDisplaySink(INotifySink* sink);
    void SetWithSource(bool withSource);
    // Whether "Minor" entries (the detail level) are written too; they are not by default.
    void SetMinorEnabled(bool enabled);

    // Writes one entry; `sourcePath` may be null (no source tag).
    void WriteEntry(int level, std::string_view message, std::string_view sourceTag);

    void LogV(const char* sourcePath, int callSite, int level, const char* format, va_list args);

    // "Device (1001):" from "src/protocol/Device.cpp" and 1001.
    static std::string SourceTag(const char* sourcePath, int callSite);

private:
    mutable std::mutex m_mutex;
    std::string m_path;
    INotifySink* m_display = nullptr;
    bool m_minorEnabled = false;
    bool m_withSource = true;
};

// The application's one log.
CServiceLog& ServiceLog();

// The one logging call. `format` is always a literal: text from a board or a file goes in
// as an argument, never as the format.
void LogMessage(CServiceLog& log, const char* sourcePath, int callSite, int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

#define OLVANE_LOG(level, ...) LogMessage(ServiceLog(), __FILE__, __LINE__, (level), __VA_ARGS__)
