#pragma once
// Reads the system's font configuration on a thread of its own while the application object
// connects to the display. The first text the window measures would otherwise wait for it: a
// few milliseconds of parsing configuration files, where the connection mostly waits for the
// display server. Start it before the QApplication, and Wait() before the first window.
#include <thread>

class CFontConfigWarmUp {
public:
    CFontConfigWarmUp();
    ~CFontConfigWarmUp() { Wait(); }
    CFontConfigWarmUp(const CFontConfigWarmUp&) = delete;
    CFontConfigWarmUp& operator=(const CFontConfigWarmUp&) = delete;

    void Wait();

private:
    std::thread m_thread;
};
