#pragma once
// A pseudo-terminal for a simulated serial device: the simulator reads and writes the master
// side, the program under test opens SlavePath() as if it were a real port.
#include <string>

class CPseudoTerminal {
public:
    CPseudoTerminal() = default;
    ~CPseudoTerminal() { Close(); }
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    // The master side is non-blocking. The slave side is kept open (and raw) here too, so the
    // master neither hangs up between two users of the port nor echoes a request back.
    bool Open();
    void Close();
    int MasterFd() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};
