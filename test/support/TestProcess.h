#pragma once
// Runs a program (no shell) and collects its exit status and output, for tests that drive the
// command-line tool or a compiler.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int exitCode = -1; // -1 when it could not be started or did not exit normally
    std::string out;
    std::string err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv);

// A program running beside the test, which may signal it (Ctrl-C) while it runs.
class CStartedProcess {
public:
    explicit CStartedProcess(const std::vector<std::string>& argv);
    ~CStartedProcess(); // waits for the end
    CStartedProcess(const CStartedProcess&) = delete;
    CStartedProcess& operator=(const CStartedProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal);
    // Collects output until stdout holds `text` (true) or `timeoutMs` has passed (false).
    bool WaitForOutput(const std::string& text, int timeoutMs);
    // The next line of stdout not yet read (without its newline) within `timeoutMs`; nullopt at
    // its end or time-out. What Wait returns still holds every line.
    std::optional<std::string> ReadLine(int timeoutMs);
    // Collects the rest of the output and the exit status.
    ProcessResult Wait();

private:
    // Reads what is there within `timeoutMs`; false once both pipes are closed.
    bool Collect(int timeoutMs);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_waited = false;
    ProcessResult m_result;
    std::size_t m_lineRead = 0; // stdout up to here has been handed out by ReadLine
};
