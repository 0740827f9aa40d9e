/*
 * Starts a program with its stdout on a pipe, blocks until it prints a first line or closes
 * stdout, and keeps that line without its newline as the device. The destructor sends SIGTERM,
 * then reaps the child.
 */
#include "test/support/SimProcess.h"

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

CSimProcess::CSimProcess(const std::string& program, std::vector<std::string> args)
{
    // The program path also becomes argv[0], and posix_spawn does not search PATH for it.
    args.insert(args.begin(), program);
    int out[2];
    if (pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets fgets see end of file if the child exits without
    // printing.
    close(out[1]);
    m_out = fdopen(out[0], "r");
    char line[512] = {};
    if (m_pid > 0 && m_out && std::fgets(line, sizeof line, m_out))
        m_device = std::string(line, std::strcspn(line, "\n"));
}

CSimProcess::~CSimProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status;
        waitpid(m_pid, &status, 0);
    }
    if (m_out)
        std::fclose(m_out);
}
