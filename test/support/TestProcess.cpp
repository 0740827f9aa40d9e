/*
 * Spawns a program with stdout and stderr on two pipes and gathers both into one ProcessResult.
 * Collect is the only reader: WaitForOutput, ReadLine and Wait each loop on it until their own
 * condition holds, so output seen by any of them stays in the result. Wait drains both pipes to
 * end of file before reaping, and Signal does nothing after that.
 */
#include "test/support/TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>

extern char** environ;

ProcessResult RunProcess(const std::vector<std::string>& argv) { return CStartedProcess(argv).Wait(); }

CStartedProcess::CStartedProcess(const std::vector<std::string>& argv)
{
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps these ends out of other children; dup2 onto 1 and 2 gives this child copies
    // without the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the write ends closed here, reads reach end of file once the child closes its output.
    close(outPipe[1]);
    close(errPipe[1]);
    m_out = outPipe[0];
    m_err = errPipe[0];
    if (spawned == 0)
        m_pid = pid;
}

CStartedProcess::~CStartedProcess()
{
    Wait();
    for (int fd : {m_out, m_err})
        if (fd >= 0)
            close(fd);
}

void CStartedProcess::Signal(int signal)
{
    if (m_pid > 0 && !m_waited)
        kill(m_pid, signal);
}

bool CStartedProcess::Collect(int timeoutMs)
{
    std::array<pollfd, 2> fds{{{m_out, POLLIN, 0}, {m_err, POLLIN, 0}}};
    // With both pipes closed there is nothing left to poll, and this false is what ends Wait's
    // loop.
    if (m_out < 0 && m_err < 0)
        return false;
    // A time-out or poll error returns true, so the pipes still count as open and callers check
    // their own deadline.
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return true;
    std::string* sinks[2] = {&m_result.out, &m_result.err};
    int* ends[2] = {&m_out, &m_err};
    for (int i = 0; i < 2; ++i) {
        // poll leaves revents 0 for a negative fd. POLLHUP lets a closed writer reach read, which
        // then returns 0 and closes that end.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        char buf[4096];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
            sinks[i]->append(buf, static_cast<std::size_t>(n));
        } else {
            close(*ends[i]);
            *ends[i] = -1;
        }
    }
    return true;
}

bool CStartedProcess::WaitForOutput(const std::string& text, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_result.out.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // left is recomputed each pass, so steady output cannot stretch the wait past timeoutMs.
        if (left.count() <= 0 || !Collect(static_cast<int>(left.count())))
            return m_result.out.find(text) != std::string::npos;
    }
    return true;
}

std::optional<std::string> CStartedProcess::ReadLine(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // For out "a\nb", this returns "a" and moves m_lineRead to 2. A last "b" with no newline
        // is never returned.
        if (const std::size_t newline = m_result.out.find('\n', m_lineRead); newline != std::string::npos) {
            std::string line = m_result.out.substr(m_lineRead, newline - m_lineRead);
            m_lineRead = newline + 1;
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Collect(static_cast<int>(left.count())))
            return std::nullopt;
    }
}

ProcessResult CStartedProcess::Wait()
{
    // Later calls, including the destructor's, return the stored result; exitCode stays -1 if the
    // child never started or was ended by a signal.
    if (m_waited || m_pid <= 0)
        return m_result;
    while (Collect(-1)) {
    }
    int status = 0;
    if (waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status))
        m_result.exitCode = WEXITSTATUS(status);
    m_waited = true;
    return m_result;
}
