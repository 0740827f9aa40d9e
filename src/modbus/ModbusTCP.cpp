#include "modbus/ModbusTCP.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

void CModbusTCP::SetPeer(std::string host, uint16_t port)
{
    m_host = std::move(host);
    m_port = port;
}

int CModbusTCP::Open()
{
    Close();
    m_status = MODBUS_LINK_OK;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(m_port);
    if (m_host.empty() || ::getaddrinfo(m_host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        m_status = MODBUS_LINK_ADDRESS_NOT_RESOLVED;
        return m_status;
    }

    m_fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    if (m_fd < 0) {
        ::freeaddrinfo(found);
        m_status = MODBUS_LINK_SOCKET_FAILED;
        return m_status;
    }
    // Requests are single small writes waiting for an answer: never hold them back.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    bool connected = ::connect(m_fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!connected && errno == EINPROGRESS
        && WaitFor(POLLOUT, Clock::now() + kConnectLimit) == ModbusWait::Ready) {
        int error = 0;
        socklen_t size = sizeof error;
        connected = ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (!connected) {
        Close();
        m_status = MODBUS_LINK_CANNOT_CONNECT;
    }
    return m_status;
}

void CModbusTCP::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int CModbusTCP::Write(const uint8_t* data, int length)
{
    m_status = MODBUS_LINK_OK;
    // A request is far below the socket buffer, so a short send means the connection is gone.
    const ssize_t n = m_fd < 0 ? -1 : ::send(m_fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n != length) {
        m_status = MODBUS_LINK_SOCKET_FAILED;
        Close();
        return -1;
    }
    return static_cast<int>(n);
}

int CModbusTCP::Read(uint8_t* buffer, int length)
{
    if (m_fd < 0)
        return -1;
    const ssize_t n = ::recv(m_fd, buffer, static_cast<std::size_t>(length), MSG_DONTWAIT);
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    // The peer closed or reset the connection: a new one must be made.
    m_status = MODBUS_LINK_READ_FAILED;
    return -1;
}

void CModbusTCP::Purge()
{
    // Nothing is dropped blindly: a reply may have arrived in part, and dropping that part would
    // leave the rest to be read as the start of the next reply. The master frames every reply by
    // its header and drops an earlier request's reply whole by its transaction identifier.
}
