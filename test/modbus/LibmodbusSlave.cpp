/*
 * Runs a libmodbus slave on its own thread over a mapping of holding registers, logging each
 * request under a mutex before replying. In TCP mode it listens on a loopback port the kernel
 * picks and serves one connection at a time. In RTU mode it opens one pseudo-terminal for
 * libmodbus and relays bytes between it and a second one the master opens. Stop sets the shared
 * flag, joins both threads, then frees the context and closes descriptors; the destructor calls it
 * too.
 */
#include "test/modbus/LibmodbusSlave.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// modbus_mapping_new takes bits, input bits, holding registers and input registers in that order,
// so only holding registers are allocated.
CLibmodbusSlave::CLibmodbusSlave(int registers, int slaveAddress)
    : m_mapping(modbus_mapping_new(0, 0, registers, 0)), m_slaveAddress(slaveAddress)
{
}

CLibmodbusSlave::~CLibmodbusSlave()
{
    Stop();
    modbus_mapping_free(m_mapping);
}

bool CLibmodbusSlave::StartTcp()
{
    // Port 0 lets the kernel choose the port; getsockname reads the chosen one back.
    m_ctx = modbus_new_tcp("127.0.0.1", 0);
    m_listenFd = m_ctx ? modbus_tcp_listen(m_ctx, 4) : -1;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (m_listenFd < 0 || getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { ServeTcp(); });
    return true;
}

bool CLibmodbusSlave::StartRtu()
{
    if (!m_masterSide.Open() || !m_slaveSide.Open())
        return false;
    m_ctx = modbus_new_rtu(m_slaveSide.SlavePath().c_str(), 9600, 'N', 8, 1);
    if (!m_ctx || modbus_set_slave(m_ctx, m_slaveAddress) != 0 || modbus_connect(m_ctx) != 0)
        return false;
    // The relay starts before the server so that requests written to the master's pty are
    // forwarded from the start.
    m_relay = std::thread([this] { Relay(); });
    m_thread = std::thread([this] { ServeRtu(); });
    return true;
}

void CLibmodbusSlave::Stop()
{
    // All three loops check this flag at least every 20 ms, so the joins return promptly.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_relay.joinable())
        m_relay.join();
    // The context is freed only after the threads that use it have stopped.
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
    if (m_listenFd >= 0)
        close(m_listenFd);
    m_listenFd = -1;
    m_masterSide.Close();
    m_slaveSide.Close();
}

std::vector<std::vector<uint8_t>> CLibmodbusSlave::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void CLibmodbusSlave::Serve(modbus_t* ctx)
{
    // A short indication time-out lets the loop notice Stop().
    modbus_set_indication_timeout(ctx, 0, 20000);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!m_stop) {
        const int n = modbus_receive(ctx, query);
        if (n > 0) {
            {
                std::lock_guard lock(m_mutex);
                // The request is logged before the reply is sent, so a test that reads Requests
                // after getting its answer sees that request.
                m_requests.emplace_back(query, query + n);
            }
            modbus_reply(ctx, query, n, m_mapping);
        } else if (n < 0 && errno != ETIMEDOUT) {
            // Errors other than a time-out end serving only when the connection is gone; other
            // failures keep the loop running.
            if (modbus_get_socket(ctx) < 0 || errno == ECONNRESET || errno == EBADF)
                return;
        }
    }
}

void CLibmodbusSlave::ServeTcp()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        // modbus_tcp_accept puts the accepted socket into the context; the listening socket stays
        // open for the next client.
        if (modbus_tcp_accept(m_ctx, &m_listenFd) < 0)
            continue;
        Serve(m_ctx);
        // Closing the client socket returns the loop to waiting for the next connection.
        modbus_close(m_ctx);
    }
}

void CLibmodbusSlave::ServeRtu() { Serve(m_ctx); }

void CLibmodbusSlave::Relay()
{
    const int a = m_masterSide.MasterFd();
    const int b = m_slaveSide.MasterFd();
    uint8_t buffer[512];
    while (!m_stop) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (poll(fds, 2, 20) <= 0)
            continue;
        // Bytes read from one side are written whole to the other, resuming partial writes and
        // retrying on EAGAIN or EINTR.
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                ssize_t written = 0;
                while (written < n) {
                    const ssize_t w = write(fds[1 - i].fd, buffer + written, static_cast<std::size_t>(n - written));
                    if (w > 0)
                        written += w;
                    else if (errno != EAGAIN && errno != EINTR)
                        break;
                }
            }
        }
    }
}
