/*
 * Sends one ICMP echo request to an IPv4 address and waits for the matching reply, reporting
 * success, an unreachable destination, a time-out or a failure. SendEcho first tries a ping socket
 * (SOCK_DGRAM with IPPROTO_ICMP) and falls back to a raw socket; Classify handles the two
 * different forms that recv returns. An unreachable destination shows up in three ways: sendto or
 * recv failing with an unreachable errno, an error queued by IP_RECVERR and read by QueuedError,
 * or, on a raw socket, a destination-unreachable message that quotes this request. Each call opens
 * its own socket.
 */
#include "hwtest/IcmpEcho.h"

#include <algorithm>
#include <arpa/inet.h>
#include <optional>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Fd.h"

namespace {

using Clock = std::chrono::steady_clock;

uint16_t Checksum(const uint8_t* data, std::size_t size)
{
    uint32_t sum = 0;
    // Sums big-endian 16-bit words, padding an odd last byte with a zero low byte, as the Internet
    // checksum requires.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    // Folds carries back in until the sum fits in 16 bits; for example, 0x1FFFE becomes 0xFFFE + 1
    // = 0xFFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    // The complement is returned already in network order, so the caller copies it into bytes 2
    // and 3 as it is.
    return htons(static_cast<uint16_t>(~sum));
}

bool Unreachable(int error) { return error == EHOSTUNREACH || error == ENETUNREACH; }

// The ICMP error the kernel queued for the socket (a ping socket learns of an unreachable
// destination this way).
EchoStatus QueuedError(int fd)
{
    uint8_t data[kEchoReplyBuffer];
    uint8_t control[512];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // If the error queue cannot be read, the errno from recvmsg still decides between unreachable
    // and failed.
    if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return Unreachable(errno) ? EchoStatus::DestinationUnreachable : EchoStatus::Failed;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) {
            sock_extended_err err;
            std::memcpy(&err, CMSG_DATA(c), sizeof err);
            // Either the errno the kernel attached or the ICMP type can mark the destination
            // unreachable; any other queued error counts as a failure.
            return Unreachable(static_cast<int>(err.ee_errno)) || err.ee_type == ICMP_DEST_UNREACH
                       ? EchoStatus::DestinationUnreachable
                       : EchoStatus::Failed;
        }
    }
    return EchoStatus::Failed;
}

// What one received datagram says about our echo (nothing when it is about something else).
std::optional<EchoStatus> Classify(const uint8_t* data, std::size_t size, bool raw, uint16_t id, uint16_t sequence,
                                   const in_addr& to)
{
    if (raw) {
        // A raw socket gets the IP header first, and every ICMP message of the host.
        if (size < sizeof(iphdr))
            return std::nullopt;
        iphdr ip;
        std::memcpy(&ip, data, sizeof ip);
        const std::size_t headerBytes = std::size_t{ip.ihl} * 4;
        // ihl counts 32-bit words. A header shorter than the fixed IP header, or a datagram too
        // short for that header plus the 8-byte ICMP header, is ignored.
        if (headerBytes < sizeof ip || size < headerBytes + ICMP_MINLEN)
            return std::nullopt;
        data += headerBytes;
        size -= headerBytes;
        icmp reply;
        // Copies no more than was received; afterwards only the 8-byte header fields are read, and
        // the size check above guarantees those.
        std::memcpy(&reply, data, std::min(size, sizeof reply));
        // The source address is compared because a raw socket also sees echo replies from other
        // hosts; the id and the sequence tie the reply to this request.
        if (reply.icmp_type == ICMP_ECHOREPLY && ip.saddr == to.s_addr && ntohs(reply.icmp_id) == id &&
            ntohs(reply.icmp_seq) == sequence)
            return EchoStatus::Success;
        if (reply.icmp_type == ICMP_DEST_UNREACH && size >= ICMP_MINLEN + sizeof(iphdr) + ICMP_MINLEN) {
            // The message quotes our request: IP header, then the echo's first 8 bytes.
            iphdr quoted;
            std::memcpy(&quoted, data + ICMP_MINLEN, sizeof quoted);
            const std::size_t quotedBytes = std::size_t{quoted.ihl} * 4;
            // A quoted packet sent elsewhere, or one too short to hold the quoted echo header
            // after its IP header, is about some other traffic.
            if (quoted.daddr != to.s_addr || size < ICMP_MINLEN + quotedBytes + ICMP_MINLEN)
                return std::nullopt;
            icmp request;
            std::memcpy(&request, data + ICMP_MINLEN + quotedBytes, ICMP_MINLEN);
            if (request.icmp_type == ICMP_ECHO && ntohs(request.icmp_id) == id && ntohs(request.icmp_seq) == sequence)
                return EchoStatus::DestinationUnreachable;
        }
        return std::nullopt;
    }
    // A ping socket: only our own replies, without the IP header; the kernel owns the id.
    if (size < ICMP_MINLEN)
        return std::nullopt;
    icmp reply;
    std::memcpy(&reply, data, std::min(size, sizeof reply));
    // The id written into the request is not the one compared on a ping socket, so the sequence
    // alone identifies the reply.
    if (reply.icmp_type == ICMP_ECHOREPLY && ntohs(reply.icmp_seq) == sequence)
        return EchoStatus::Success;
    return std::nullopt;
}

} // namespace

EchoStatus SendEcho(const std::array<uint8_t, 4>& address, std::chrono::milliseconds timeout)
{
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
        return EchoStatus::Failed;
    const CFd socket(fd);
    // IP_RECVERR makes ICMP errors for this socket queue up and raise POLLERR, which the wait loop
    // passes to QueuedError.
    const int on = 1;
    ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, address.data(), 4);
    // The low 16 bits of the process id are what a raw socket's replies are matched on.
    const uint16_t id = static_cast<uint16_t>(::getpid());
    static uint16_t s_sequence = 0;
    // The counter is shared by every call in the process, so a late reply to an earlier echo does
    // not match this one; it wraps from 65535 to 0.
    const uint16_t sequence = ++s_sequence;

    // The request is the 8-byte ICMP header followed by the payload. It is zeroed so that the
    // checksum field is 0 while the sum is computed.
    uint8_t request[ICMP_MINLEN + kEchoPayloadBytes] = {};
    request[0] = ICMP_ECHO;
    const uint16_t idNet = htons(id), sequenceNet = htons(sequence);
    std::memcpy(request + 4, &idNet, 2);
    std::memcpy(request + 6, &sequenceNet, 2);
    std::memcpy(request + ICMP_MINLEN, kEchoPayload, kEchoPayloadBytes);
    const uint16_t sum = Checksum(request, sizeof request);
    std::memcpy(request + 2, &sum, 2);
    if (::sendto(fd, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        return Unreachable(errno) ? EchoStatus::DestinationUnreachable : EchoStatus::Failed;

    const auto end = Clock::now() + timeout;
    for (;;) {
        // The time left is recomputed on every pass, so EINTR and datagrams about other traffic do
        // not extend the overall timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return EchoStatus::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return EchoStatus::Failed;
        if (ready == 0)
            return EchoStatus::TimedOut;
        // A queued error ends the wait, whether or not it concerns this request.
        if (p.revents & POLLERR)
            return QueuedError(fd);
        uint8_t reply[kEchoReplyBuffer];
        const ssize_t got = ::recv(fd, reply, sizeof reply, MSG_DONTWAIT);
        if (got < 0) {
            // With nothing to read yet, the loop waits again for the time that is left.
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return Unreachable(errno) ? EchoStatus::DestinationUnreachable : EchoStatus::Failed;
        }
        // Datagrams about other traffic give nothing from Classify, so the loop keeps waiting.
        if (auto status = Classify(reply, static_cast<std::size_t>(got), raw, id, sequence, to.sin_addr))
            return *status;
    }
}

std::string EchoResultText(EchoStatus status)
{
    switch (status) {
    case EchoStatus::Success: return "Success!";
    case EchoStatus::DestinationUnreachable: return "Failed: Destination Unreachable";
    case EchoStatus::TimedOut: return "Failed: Timed Out";
    // Failed breaks out to the common return below, which also covers any value outside the enum.
    case EchoStatus::Failed: break;
    }
    return "Failed";
}
