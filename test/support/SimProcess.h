#pragma once
// olvane-sim in its own process, as a technician or a script runs it; the first line it prints
// is the device to open. Ended with SIGTERM when the object goes.
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

class CSimProcess {
public:
    CSimProcess(const std::string& program, std::vector<std::string> args);
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;
    // Empty when the program did not start or printed nothing.
    const std::string& Device() const { return m_device; }

private:
    pid_t m_pid = -1;
    std::FILE* m_out = nullptr;
    std::string m_device;
};
