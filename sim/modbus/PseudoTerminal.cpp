/*
 * Opens a pseudo-terminal pair and keeps both ends until Close, with the slave's path recorded for
 * the program under test.
 */
#include "sim/modbus/PseudoTerminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

bool CPseudoTerminal::Open()
{
    Close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0)
        return false;
    char name[128];
    // grantpt and unlockpt must succeed before the slave device can be opened, and ptsname_r gives
    // its path.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        Close();
        return false;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0) {
        Close();
        return false;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
    return true;
}

void CPseudoTerminal::Close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    // An empty path after Close means no terminal is open.
    m_slavePath.clear();
}
