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

// A program running in the background, as a script starts one and interrupts it: its stdout is
// read line by line while it runs, its stderr collected when it ends. Killed if still running
// when the object goes.
class CBackgroundProcess {
public:
    explicit CBackgroundProcess(const std::vector<std::string>& argv);
    ~CBackgroundProcess();
    CBackgroundProcess(const CBackgroundProcess&) = delete;
    CBackgroundProcess& operator=(const CBackgroundProcess&) = delete;

    // The next line of stdout (without its newline) within `ms`; nullopt at its end or time-out.
    std::optional<std::string> ReadLine(int ms);
    void Signal(int signal);
    // Waits for the exit: the exit code, the stdout not yet read and all of stderr.
    ProcessResult Wait();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_buffer;
};
