/*
 * Wraps one non-blocking serial descriptor in Linux ioctls. Open takes an exclusive flock,
 * Configure sets raw mode and any baud rate through termios2, and Read, WriteSome and Write turn
 * EAGAIN and EINTR into zero bytes so the caller's own poll loop can retry. Every call after Open
 * uses m_fd as it stands, so Open must have succeeded first.
 */
#include "links/SerialPort.h"

// termios2 lives in the kernel's headers, which clash with glibc's <termios.h>: this file uses
// only the ioctl interface.
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/Error.h"

std::string SystemErrorText(const std::string& text, int error) { return CError::FromErrno(text, error).Message(); }

bool CSerialPort::Open(const std::string& path)
{
    Close();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes a port that another process already holds fail at once, and EWOULDBLOCK is
    // reported as EBUSY.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close(), which may overwrite it, and is restored afterwards.
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        errno = e;
        return false;
    }
    // A pseudo-terminal master may refuse TIOCEXCL on some kernels; the flock still holds.
    ::ioctl(fd, TIOCEXCL);
    // m_fd is set only once the lock is held, and Close has already run, so a failed Open leaves
    // the port closed.
    m_fd = fd;
    return true;
}

void CSerialPort::Close()
{
    if (m_fd >= 0) {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd); // releases the flock too
        m_fd = -1;
    }
}

bool CSerialPort::Configure(const SerialSettings& s)
{
    struct termios2 tio {};
    if (::ioctl(m_fd, TCGETS2, &tio) != 0)
        return false;
    // Raw: no line editing, no translation, no signals, no software flow control.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Clearing CBAUD and setting BOTHER makes the kernel take c_ispeed and c_ospeed as a plain
    // rate, such as 14400, instead of a Bxxx constant.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD);
    tio.c_cflag |= CREAD | CLOCAL | BOTHER;
    // Any dataBits other than 7 gives 8 bits, and any stopBits other than 2 gives one stop bit.
    tio.c_cflag |= s.dataBits == 7 ? CS7 : CS8;
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_ispeed = tio.c_ospeed = s.baud;
    // With VMIN and VTIME at 0, read returns at once with whatever is queued, which matches
    // O_NONBLOCK.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    // tio stays without parity so it can serve as the fallback setting.
    struct termios2 withParity = tio;
    if (s.parity != SerialParity::None) {
        withParity.c_cflag |= PARENB | (s.parity == SerialParity::Odd ? PARODD : 0);
        withParity.c_iflag |= INPCK;
    }
    // The flag goes false only when parity was asked for and the first set failed with EINVAL,
    // just before the retry.
    m_parityApplied = true;
    if (::ioctl(m_fd, TCSETS2, &withParity) == 0)
        return true;
    // For any other errno, or when there was no parity to drop, the failure stands and errno comes
    // from the ioctl.
    if (s.parity == SerialParity::None || errno != EINVAL)
        return false;
    m_parityApplied = false;
    return ::ioctl(m_fd, TCSETS2, &tio) == 0;
}

bool CSerialPort::SetModemLine(int line, bool on)
{
    // TIOCMBIS and TIOCMBIC take a pointer to an int bitmask, which is why the line is passed by
    // address.
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return true;
    return errno == ENOTTY || errno == EINVAL; // a pseudo-terminal has no modem lines
}

bool CSerialPort::SetRts(bool on) { return SetModemLine(TIOCM_RTS, on); }
bool CSerialPort::SetDtr(bool on) { return SetModemLine(TIOCM_DTR, on); }

bool CSerialPort::Purge() { return ::ioctl(m_fd, TCFLSH, TCIOFLUSH) == 0; }

ssize_t CSerialPort::Read(std::span<uint8_t> buffer)
{
    ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return n;
}

ssize_t CSerialPort::WriteSome(std::span<const uint8_t> bytes)
{
    ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return n;
}

ssize_t CSerialPort::Write(std::span<const uint8_t> bytes, int timeoutMs)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each pass writes what remains. A full port returns 0 or EAGAIN, and then the loop waits
        // up to the full timeoutMs for POLLOUT again, so the total time can exceed timeoutMs.
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
        pollfd p{m_fd, POLLOUT, 0};
        int r = ::poll(&p, 1, timeoutMs);
        // A timeout returns -1 with ETIMEDOUT even if part of the buffer was already written.
        if (r == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        // A poll interrupted by EINTR goes back to the write.
        if (r < 0 && errno != EINTR)
            return -1;
    }
    return static_cast<ssize_t>(done);
}
