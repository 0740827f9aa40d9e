/*
 * Runs one serving thread that polls a stop eventfd, either the TCP listening socket or the
 * pseudo-terminal master, and the open TCP clients. Incoming bytes are framed per transport: RTU
 * by CRC, TCP by the MBAP length. Answer turns each request PDU into a reply PDU from a fresh
 * register encoding, and Send applies the injected fault, records the frame and writes it. Each
 * Start first calls Stop, which wakes and joins the thread before closing descriptors. The fault
 * and the frame log are shared under m_mutex; the connection counters are atomics.
 */
#include "sim/modbus/ModbusSlave.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "modbus/ModbusFrame.h"
#include "sim/modbus/ModbusRegisterMap.h"

namespace {

// Pacing also assumes each request took this many character times on the line.
constexpr std::size_t kRtuRequest = 8; // functions 3 and 6: address, function, 2 words, CRC
// Transaction id, protocol id and length, two bytes each, then the unit id. The length counts the
// unit id and the PDU.
constexpr std::size_t kMbapHeader = 7;

// Waits for room when the peer is slow; gives up when the peer is gone.
void WriteAll(int fd, const uint8_t* bytes, std::size_t length, bool socket)
{
    while (length > 0) {
        // MSG_NOSIGNAL keeps a closed TCP peer from raising SIGPIPE; the pty master takes a plain
        // write.
        const ssize_t n = socket ? ::send(fd, bytes, length, MSG_NOSIGNAL) : ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        // Any error other than EAGAIN or EINTR drops the rest of the buffer. A full buffer or a
        // zero-byte write waits up to 100 ms for room and tries again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
}

} // namespace

CModbusSlave::CModbusSlave(IModbusRegisterSource& source, uint8_t slaveAddress)
    : m_source(source), m_slaveAddress(slaveAddress), m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CModbusSlave::~CModbusSlave()
{
    Stop();
    ::close(m_stopFd);
}

bool CModbusSlave::StartTcp(uint16_t port)
{
    Stop();
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    // With port 0 the kernel picks a free port, and getsockname reads it back into m_tcpPort.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 8) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(m_listenFd);
        // Reset to -1 on failure, so Run and Stop treat the slave as not listening.
        m_listenFd = -1;
        return false;
    }
    m_tcpPort = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
}

bool CModbusSlave::StartRtu()
{
    Stop();
    if (!m_pty.Open())
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CModbusSlave::Stop()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        // Wakes the thread's poll. After the join, the counter is read back to zero; otherwise the
        // next Start's thread would find it set and return at once.
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
        uint64_t value;
        [[maybe_unused]] const ssize_t r = ::read(m_stopFd, &value, sizeof value);
    }
    // Descriptors are closed only after the join, so the serving thread never polls a closed one.
    for (Client& c : m_clients)
        ::close(c.fd);
    m_clients.clear();
    m_openConnections = 0;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    m_pty.Close();
    m_rtuInput.clear();
}

void CModbusSlave::SetLinePacing(uint32_t baud, bool parity)
{
    // A character is 10 bits, or 11 with parity. At 9600 baud without parity that is 1,000,000,000
    // * 10 / 9600 = 1,041,666 ns.
    m_charTime = baud ? std::chrono::nanoseconds(1'000'000'000LL * (parity ? 11 : 10) / baud) : std::chrono::nanoseconds(0);
}

void CModbusSlave::SetFault(ModbusSimFault fault, int parameter)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_faultParameter = parameter;
}

std::vector<MODBUS_SIM_FRAME> CModbusSlave::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void CModbusSlave::Record(bool fromMaster, const uint8_t* bytes, std::size_t length)
{
    std::lock_guard lock(m_mutex);
    // Keeps a copy of the bytes with the time of recording; Stop does not clear the log.
    m_frames.push_back({std::chrono::steady_clock::now(), fromMaster, {bytes, bytes + length}});
}

void CModbusSlave::Run()
{
    for (;;) {
        std::vector<pollfd> fds{{m_stopFd, POLLIN, 0}};
        // Slot 1 is the listening socket in TCP mode and the pty master in RTU mode. Client slots
        // follow from 2, in m_clients order.
        fds.push_back({m_listenFd >= 0 ? m_listenFd : m_pty.MasterFd(), POLLIN, 0});
        for (const Client& c : m_clients)
            fds.push_back({c.fd, POLLIN, 0});
        // EINTR only repeats the loop; any other poll error ends the thread.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        // Returns without closing anything; Stop does the closing after the join.
        if (fds[0].revents)
            return;
        if (fds[1].revents && m_listenFd >= 0) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // A new client is polled only from the next round, because fds was built before it
                // joined.
                m_clients.push_back({fd, {}});
                ++m_connections;
            }
        } else if (fds[1].revents) {
            ServeRtu();
        }
        for (std::size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents)
                ServeTcp(m_clients[i - 2]);
        std::erase_if(m_clients, [](const Client& c) { return c.fd < 0; });
        m_openConnections = static_cast<int>(m_clients.size());
    }
}

void CModbusSlave::ServeRtu()
{
    uint8_t buffer[512];
    const ssize_t n = ::read(m_pty.MasterFd(), buffer, sizeof buffer);
    // Zero or an error, EAGAIN included, leaves the buffered bytes waiting for the next read.
    if (n <= 0)
        return;
    m_rtuInput.insert(m_rtuInput.end(), buffer, buffer + n);
    // Requests of functions 3 and 6 are eight bytes; anything that does not check out is
    // line noise and is skipped byte by byte.
    while (m_rtuInput.size() >= kRtuRequest) {
        const uint8_t* f = m_rtuInput.data();
        // The CRC travels low byte first.
        const uint16_t crc = static_cast<uint16_t>(f[6] | f[7] << 8);
        if (ModbusCrc16({f, 6}) != crc) {
            // Dropping one byte and retrying resyncs after noise: a valid request that begins at
            // byte 3 is found after three drops.
            m_rtuInput.erase(m_rtuInput.begin());
            continue;
        }
        // Every valid request is logged, including those for other addresses.
        Record(true, f, kRtuRequest);
        const uint8_t address = f[0];
        std::vector<uint8_t> pdu = Answer(f + 1, 5);
        m_rtuInput.erase(m_rtuInput.begin(), m_rtuInput.begin() + kRtuRequest);
        if (address != m_slaveAddress)
            continue; // another slave's request, or a broadcast: never answered
        // A read of 2 registers gives address, function 3, byte count 4, four data bytes and two
        // CRC bytes: 9 bytes.
        std::vector<uint8_t> frame{address};
        frame.insert(frame.end(), pdu.begin(), pdu.end());
        const uint16_t replyCrc = ModbusCrc16(frame);
        frame.push_back(static_cast<uint8_t>(replyCrc & 0xFF));
        frame.push_back(static_cast<uint8_t>(replyCrc >> 8));
        Send(m_pty.MasterFd(), std::move(frame), true);
    }
}

void CModbusSlave::ServeTcp(Client& client)
{
    uint8_t buffer[512];
    const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        // recv returning 0 means the peer closed. A closed client is marked with fd -1 for Run to
        // erase.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(client.fd);
            client.fd = -1;
        }
        return;
    }
    client.input.insert(client.input.end(), buffer, buffer + n);
    while (client.input.size() >= kMbapHeader) {
        const uint8_t* f = client.input.data();
        // The length field is big-endian, at bytes 4 and 5.
        const std::size_t length = static_cast<std::size_t>(f[4] << 8 | f[5]);
        // Outside 2 to 254 no frame boundary can be trusted, so the connection is closed rather
        // than searched for one.
        if (length < 2 || length > 254) {
            ::close(client.fd); // not Modbus TCP
            client.fd = -1;
            return;
        }
        // Waits for the rest of the frame: a read request has length 6, so 12 bytes in all.
        if (client.input.size() < 6 + length)
            return;
        Record(true, f, 6 + length);
        // The PDU is the length - 1 bytes after the unit id, 5 for a read. The unit id itself is
        // never checked, so any unit is answered.
        std::vector<uint8_t> pdu = Answer(f + kMbapHeader, length - 1);
        // Echoes the transaction id, protocol id and unit id. The length is the PDU plus the unit
        // id: 7 for a read of 2 registers.
        std::vector<uint8_t> frame{f[0], f[1], f[2], f[3], static_cast<uint8_t>((pdu.size() + 1) >> 8),
                                   static_cast<uint8_t>((pdu.size() + 1) & 0xFF), f[6]};
        frame.insert(frame.end(), pdu.begin(), pdu.end());
        // Erased only after the reply was built, since f points into this buffer. Further requests
        // already buffered are served in turn.
        client.input.erase(client.input.begin(), client.input.begin() + static_cast<std::ptrdiff_t>(6 + length));
        Send(client.fd, std::move(frame), false);
    }
}

std::vector<uint8_t> CModbusSlave::Answer(const uint8_t* pdu, std::size_t length)
{
    // An empty PDU is treated as function 0 for the exception reply.
    const uint8_t function = length > 0 ? pdu[0] : 0;
    auto exception = [function](uint8_t code) {
        return std::vector<uint8_t>{static_cast<uint8_t>(function | MODBUS_EXCEPTION_BIT), code};
    };
    {
        std::lock_guard lock(m_mutex);
        // This fault refuses everything, malformed requests included, before any other check.
        if (m_fault == ModbusSimFault::Exception)
            return exception(static_cast<uint8_t>(m_faultParameter));
    }
    if (length != 5)
        return exception(function == MODBUS_READ_HOLDING_REGISTERS || function == MODBUS_WRITE_SINGLE_REGISTER ? 3 : 1);
    const uint16_t word1 = static_cast<uint16_t>(pdu[1] << 8 | pdu[2]);
    const uint16_t word2 = static_cast<uint16_t>(pdu[3] << 8 | pdu[4]);
    if (function == MODBUS_READ_HOLDING_REGISTERS) {
        if (word2 < 1 || word2 > 125)
            return exception(3);
        // Both words promote to int, so a start of 65535 plus a count of 125 does not wrap; a
        // range running past the map gets 2.
        if (word1 + word2 > kModbusRegisterCount)
            return exception(2);
        // Each read encodes the whole map afresh from the source.
        const ModbusRegisters registers = EncodeModbusRegisters(m_source);
        // Function, byte count at 2 per register, then each register high byte first.
        std::vector<uint8_t> reply{function, static_cast<uint8_t>(2 * word2)};
        for (int i = word1; i < word1 + word2; ++i) {
            reply.push_back(static_cast<uint8_t>(registers[static_cast<std::size_t>(i)] >> 8));
            reply.push_back(static_cast<uint8_t>(registers[static_cast<std::size_t>(i)] & 0xFF));
        }
        return reply;
    }
    if (function == MODBUS_WRITE_SINGLE_REGISTER) {
        // Register 0 is the only writable one, and 1 (the alarm reset) its only value.
        if (word1 != kModbusSystemRegister)
            return exception(2);
        if (word2 != 1)
            return exception(3);
        m_source.ResetAlarms();
        // A successful write echoes the request PDU back.
        return {pdu, pdu + length};
    }
    return exception(1);
}

void CModbusSlave::Send(int fd, std::vector<uint8_t> frame, bool rtu)
{
    // The fault is read once, so one reply sees one consistent fault.
    ModbusSimFault fault;
    int parameter;
    {
        std::lock_guard lock(m_mutex);
        fault = m_fault;
        parameter = m_faultParameter;
    }
    switch (fault) {
    // The request was recorded already; the reply is neither logged nor sent.
    case ModbusSimFault::Silence: return;
    case ModbusSimFault::BadCrc:
        // TCP has no CRC, so this fault leaves TCP replies untouched. On RTU it alters the last
        // byte, the CRC's high byte.
        if (rtu)
            frame.back() ^= 0x5A;
        break;
    // Flips the lowest bit of the RTU address or the MBAP unit id, so slave 1 answers as 0.
    case ModbusSimFault::WrongSlaveAddress: frame[rtu ? 0 : 6] ^= 0x01; break;
    // The delay comes before recording, so the log shows when the reply actually left.
    case ModbusSimFault::Late: std::this_thread::sleep_for(std::chrono::milliseconds(parameter)); break;
    default: break;
    }
    // The log holds the frame as altered by the fault.
    Record(false, frame.data(), frame.size());
    // Paced RTU goes out byte by byte, so SplitReply has no effect there.
    if (rtu && m_charTime.count() > 0) {
        SendPaced(fd, frame);
        return;
    }
    if (fault != ModbusSimFault::SplitReply) {
        WriteAll(fd, frame.data(), frame.size(), !rtu);
        return;
    }
    const std::size_t cut1 = std::min<std::size_t>(frame.size(), 5);
    // The pieces are the first 5 bytes, then half the frame, then the rest. A 13-byte TCP reply
    // splits at 5 and 11 into 5, 6 and 2 bytes. A 9-byte RTU reply cuts at 5 and 9, which leaves
    // an empty third piece that still waits its 20 ms.
    const std::size_t cut2 = std::min(frame.size(), cut1 + frame.size() / 2);
    const std::size_t cuts[] = {0, cut1, cut2, frame.size()};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WriteAll(fd, frame.data() + cuts[i], cuts[i + 1] - cuts[i], !rtu);
    }
}

void CModbusSlave::SendPaced(int fd, const std::vector<uint8_t>& frame)
{
    using namespace std::chrono;
    // The request took the line for its own bytes and a silence; so does the reply.
    const auto silence = m_charTime * 7 / 2;
    // The first byte is due once the line is free and the eight request characters plus a silence
    // have passed. At 9600 baud without parity that is 8 * 1,041,666 + 3,645,831 ns, about 12 ms.
    auto due = std::max(steady_clock::now(), m_lineFreeAt) + m_charTime * static_cast<int64_t>(kRtuRequest) + silence;
    for (uint8_t byte : frame) {
        // Sleeping until an absolute time keeps the per-byte schedule from drifting by the time
        // each write takes.
        std::this_thread::sleep_until(due);
        WriteAll(fd, &byte, 1, false);
        due += m_charTime;
    }
    // due is now one character past the last byte's start; one more silence marks when the next
    // reply may begin.
    m_lineFreeAt = due + silence;
}
