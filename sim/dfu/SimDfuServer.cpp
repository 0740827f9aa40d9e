/*
 * Serves an IDfuTransport to one host at a time over a seq-packet socket. One thread in Run polls
 * the stop event, the listener, the current host and any refused connections. Each host datagram
 * is decoded, passed to the device, and answered with one encoded reply. Further connections get a
 * single "Resource busy" reply, then are closed. Stop ends the thread before closing the sockets
 * and unlinking the socket path.
 */
#include "sim/dfu/SimDfuServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "firmware/DfuSocketTransport.h"
#include "links/SeqPacketSocket.h"

namespace {

void SendReply(int fd, const DfuSocketReply& reply)
{
    const std::vector<uint8_t> datagram = EncodeDfuSocketReply(reply);
    // Non-blocking and without SIGPIPE, and a failed send is ignored, so a host that left or
    // stopped reading cannot stall or kill the server.
    [[maybe_unused]] const ssize_t n = ::send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

CSimDfuServer::CSimDfuServer(IDfuTransport& device, std::string devicePath, std::string socketPath)
    : m_device(device), m_devicePath(std::move(devicePath)), m_socketPath(std::move(socketPath))
{
}

std::unique_ptr<CSimDfuServer> CSimDfuServer::Start(IDfuTransport& device, std::string devicePath,
                                                    std::string socketPath, std::string& error)
{
    std::unique_ptr<CSimDfuServer> server(new CSimDfuServer(device, std::move(devicePath), std::move(socketPath)));
    // errno still holds the reason the stop event could not be made; the server is discarded
    // before any thread starts.
    if (!server->m_stop.Valid()) {
        error = "simulated DFU device: " + std::string(std::strerror(errno));
        return nullptr;
    }
    const CResult<int> listening = ListenSeqPacket(server->m_socketPath);
    if (!listening) {
        error = listening.Error().Message();
        return nullptr;
    }
    server->m_listen = *listening;
    // The thread starts only after m_listen is set, because Run polls it from its first pass.
    server->m_thread = std::thread(&CSimDfuServer::Run, server.get());
    return server;
}

CSimDfuServer::~CSimDfuServer() { Stop(); }

void CSimDfuServer::Stop()
{
    // Stop can be called more than once, as the destructor does: each step checks or resets its
    // descriptor.
    if (m_thread.joinable()) {
        m_stop.Set();
        m_thread.join();
    }
    DropHost();
    for (int fd : m_refused)
        ::close(fd);
    m_refused.clear();
    if (m_listen >= 0) {
        ::close(m_listen);
        ::unlink(m_socketPath.c_str());
    }
    m_listen = -1;
}

void CSimDfuServer::Run()
{
    for (;;) {
        // Rebuilt on every pass, since the host and the refused list change; while there is no
        // host, m_host is -1 and poll ignores that entry.
        std::vector<pollfd> fds = {{m_stop.Fd(), POLLIN, 0}, {m_listen, POLLIN, 0}, {m_host, POLLIN, 0}};
        for (int fd : m_refused)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        // The host's leaving is seen before a newcomer is let in, so one that connects just as
        // the last one went finds the device free.
        if (m_host >= 0 && fds[2].fd == m_host && fds[2].revents && !Serve())
            DropHost();
        for (std::size_t i = 3; i < fds.size(); ++i)
            if (fds[i].revents)
                Refuse(fds[i].fd);
        if (fds[1].revents)
            Accept();
    }
}

void CSimDfuServer::Accept()
{
    // A failed accept is ignored and the loop goes on.
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (m_host >= 0)
        m_refused.push_back(fd);
    else
        m_host = fd;
}

void CSimDfuServer::Refuse(int fd)
{
    // Its request is read before the answer goes and the connection closes: a connection
    // closed with a request still unread would reach the host as a reset, the answer lost.
    uint8_t request[kDfuSocketHeaderSize + 8];
    // MSG_TRUNC discards the whole datagram however long it is; a connection that only hung up is
    // closed with no reply.
    if (::recv(fd, request, sizeof request, MSG_DONTWAIT | MSG_TRUNC) > 0)
        SendReply(fd, DfuSocketReply{.result = -1, .error = "Resource busy"});
    ::close(fd);
    std::erase(m_refused, fd);
}

bool CSimDfuServer::Serve()
{
    // One byte more than the largest valid datagram, so that MSG_TRUNC's real length shows an
    // oversized request.
    std::vector<uint8_t> buffer(kDfuSocketMaxDatagram + 1);
    const ssize_t n = ::recv(m_host, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    // A spurious wake-up keeps the host; any other receive error drops it.
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    DfuSocketRequest request;
    // Zero bytes means the host closed; an oversized or undecodable request also ends the session.
    if (n == 0 || static_cast<std::size_t>(n) > kDfuSocketMaxDatagram ||
        !DecodeDfuSocketRequest({buffer.data(), static_cast<std::size_t>(n)}, request))
        return false;
    DfuSocketReply reply;
    // For device-to-host requests the buffer has the length the host asked for; otherwise it
    // carries the host's data.
    std::vector<uint8_t> data = request.deviceToHost ? std::vector<uint8_t>(request.length) : request.data;
    switch (request.operation) {
    case DFU_SOCKET_OPEN:
        reply.result = m_device.Open(m_devicePath) ? 0 : -1;
        break;
    case DFU_SOCKET_GET_DESCRIPTOR:
        reply.result = m_device.GetDescriptor(request.request, request.index, request.value, data);
        break;
    case DFU_SOCKET_CLASS_REQUEST:
        reply.result =
            m_device.ClassRequest(request.deviceToHost, request.request, request.value, request.interfaceNumber, data);
        break;
    case DFU_SOCKET_SET_INTERFACE:
        reply.result =
            m_device.SetAlternateSetting(request.interfaceNumber, static_cast<uint8_t>(request.value)) ? 0 : -1;
        break;
    }
    // Any negative result goes out as -1 with the device's last error, and device-to-host data is
    // cut to the count the device returned.
    if (reply.result < 0) {
        reply.result = -1;
        reply.error = m_device.LastError();
    } else if (request.deviceToHost) {
        data.resize(std::min<std::size_t>(data.size(), static_cast<std::size_t>(reply.result)));
        reply.data = std::move(data);
    }
    SendReply(m_host, reply);
    return true;
}

void CSimDfuServer::DropHost()
{
    if (m_host < 0)
        return;
    // The device is closed before the host can see its connection end.
    m_device.Close();
    ::close(m_host);
    m_host = -1;
}
