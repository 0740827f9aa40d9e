// Faults a libmodbus slave never makes, from the simulator's slave and from a scripted TCP peer;
// and the simulator's slave checked by libmodbus's client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "modbus/ModbusMaster.h"
#include "modbus/ModbusMonitor.h"
#include "modbus/ModbusSerial.h"
#include "modbus/ModbusTCP.h"
#include "sim/modbus/ModbusDemoSource.h"
#include "sim/modbus/ModbusRegisterMap.h"
#include "sim/modbus/ModbusSlave.h"

namespace {

// The parameter's name labels the test instances, and tcp chooses both how the slave starts and
// which link the master uses.
struct Transport {
    const char* name;
    bool tcp;
};
// gtest uses PrintTo to show the parameter by its name.
void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }

class ModbusSimFaults : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        // The slave starts before the link opens, so the TCP connect finds a listener and the RTU
        // pty already exists.
        ASSERT_TRUE(GetParam().tcp ? m_slave.StartTcp() : m_slave.StartRtu());
        if (GetParam().tcp) {
            m_tcp.SetPeer("127.0.0.1", m_slave.TcpPort());
            m_link = &m_tcp;
        } else {
            m_serial.SetSettings({m_slave.RtuPath(), 38400, SerialParity::Odd});
            m_link = &m_serial;
        }
        ASSERT_EQ(m_link->Open(), MODBUS_LINK_OK);
        m_master.SetLink(m_link);
    }

    // Member order matters: the source is built before the slave that references it, and the links
    // before the master. Destruction runs in reverse order.
    CModbusDemoSource m_source;
    CModbusSlave m_slave{m_source};
    CModbusTCP m_tcp;
    CModbusSerial m_serial;
    CModbusCommunications* m_link = nullptr;
    CModbusMaster m_master;
};

TEST_P(ModbusSimFaults, EachFaultShowsItsText)
{
    // Each row gives a fault with its parameter and the codes expected from a checked read of 1
    // register at 0 and an unchecked read of 80 registers at 1.
    struct Row { ModbusSimFault fault; int parameter; int checked; int unchecked; };
    const bool tcp = GetParam().tcp;
    const Row rows[] = {
        {ModbusSimFault::None, 0, MODBUS_OK, MODBUS_OK},
        {ModbusSimFault::BadCrc, 0, tcp ? MODBUS_OK : MODBUS_BAD_CRC, MODBUS_OK},
        // Over TCP every reply must name the unit asked; over RTU only a checked read looks.
        {ModbusSimFault::WrongSlaveAddress, 0, MODBUS_BAD_SLAVE_ADDRESS, tcp ? MODBUS_BAD_SLAVE_ADDRESS : MODBUS_OK},
        {ModbusSimFault::Exception, 1, MODBUS_ILLEGAL_FUNCTION, MODBUS_ILLEGAL_FUNCTION},
        {ModbusSimFault::Exception, 3, tcp ? MODBUS_BAD_DATA_REQUEST : MODBUS_ILLEGAL_FUNCTION,
         tcp ? MODBUS_BAD_DATA_REQUEST : MODBUS_ILLEGAL_FUNCTION},
        {ModbusSimFault::Silence, 0, MODBUS_TIMED_OUT, MODBUS_TIMED_OUT},
        // RTU waits 200 ms at most, TCP 10 ms and a 500 ms receive time-out.
        {ModbusSimFault::Late, 300, tcp ? MODBUS_OK : MODBUS_TIMED_OUT, tcp ? MODBUS_OK : MODBUS_TIMED_OUT},
        {ModbusSimFault::SplitReply, 0, MODBUS_OK, MODBUS_OK},
    };
    for (const Row& r : rows) {
        m_slave.SetFault(r.fault, r.parameter);
        // The fault stays set for both reads of a row.
        EXPECT_EQ(m_master.ReadChecked(0, 1), r.checked) << static_cast<int>(r.fault) << "/" << r.parameter;
        EXPECT_EQ(m_master.ReadUnchecked(1, 80), r.unchecked) << static_cast<int>(r.fault) << "/" << r.parameter;
    }
    m_slave.SetFault(ModbusSimFault::None);
    ASSERT_EQ(m_master.ReadUnchecked(1, 80), MODBUS_OK);
    // DecodeChannels(0) decodes the last unchecked read, so channel 0 is expected to show the demo
    // source's first channel.
    m_master.DecodeChannels(0);
    EXPECT_EQ(m_master.Channel(0).m_name, "Methane");
    EXPECT_EQ(m_master.Channel(0).m_reading, "12.5");
}

TEST_P(ModbusSimFaults, SplitReplyIsReassembled)
{
    m_slave.SetFault(ModbusSimFault::SplitReply);
    ASSERT_EQ(m_master.ReadUnchecked(1, 80), MODBUS_OK);
    m_master.DecodeChannels(0);
    EXPECT_EQ(m_master.Channel(1).m_name, "Carbon Monoxide");
    const auto frames = m_slave.Frames();
    ASSERT_EQ(frames.size(), 2u);
    // 169 and 165 are the sizes of a whole reply to the 80-register read: 1 function byte, 1 count
    // byte and 160 data bytes, plus a 7-byte MBAP header (169) or a 1-byte address and 2-byte CRC
    // (165).
    EXPECT_EQ(frames[1].m_bytes.size(), GetParam().tcp ? 169u : 165u);
}

TEST_P(ModbusSimFaults, ClearAlarmOverTheSimulator)
{
    // Writing register zero counts as an alarm reset at the source and clears channel 1's first
    // alarm.
    EXPECT_EQ(m_master.WriteRegisterZero(), MODBUS_OK);
    EXPECT_EQ(m_source.AlarmResets(), 1);
    EXPECT_FALSE(m_source.Channel(1).m_alarms[0]);
    // The exception fault also applies to writes.
    m_slave.SetFault(ModbusSimFault::Exception, 4);
    EXPECT_EQ(m_master.WriteRegisterZero(), MODBUS_ILLEGAL_FUNCTION);
}

TEST_P(ModbusSimFaults, LostLinkIsReportedForReopening)
{
    m_slave.Stop();
    EXPECT_EQ(m_master.ReadChecked(0, 1), MODBUS_TIMED_OUT);
    // TCP may need a second request to see the reset.
    m_master.ReadChecked(0, 1);
    // Only "not OK" is checked, since the failure status seen differs between the two transports.
    EXPECT_NE(m_link->GetStatus(), MODBUS_LINK_OK);
}

// A slave that now and then answers later than the master waits: each late reply reaches the
// master while it waits for the reply to a later request. Every channel block has the same
// length, so a late reply taken for the current one would put one block's channels into
// another's rows.
TEST_P(ModbusSimFaults, LateRepliesNeverShowInAnotherRequestsRows)
{
    // Each channel gets a distinct name and magnitude, so a row filled from another channel's
    // block differs from its own snapshot.
    for (int c = 0; c < kModbusChannels; ++c) {
        MODBUS_SOURCE_CHANNEL channel;
        channel.m_state = 2;
        channel.m_gasName = "Gas " + std::to_string(c + 1);
        channel.m_units = "ppm";
        channel.m_magnitude = static_cast<uint16_t>(100 + c);
        m_source.SetChannel(c, channel);
    }
    MODBUS_LINK_CONFIG config;
    config.m_kind = GetParam().tcp ? MODBUS_LINK_TCP : MODBUS_LINK_RS485;
    config.m_host = "127.0.0.1";
    config.m_port = m_slave.TcpPort();
    config.m_serial = m_serial.Settings();
    // The fixture's link is closed so that the monitor's own connection is the only one talking to
    // the slave.
    m_link->Close();
    CModbusMonitor monitor;
    ASSERT_FALSE(monitor.Open(config));
    // Eight ticks with a prompt slave fill every row; the snapshot taken next is the reference for
    // the rest of the test.
    for (int tick = 0; tick < 8; ++tick)
        ASSERT_EQ(monitor.Tick(), ModbusTick::Ok) << monitor.State().m_status;
    const auto own = monitor.State().m_channels;
    for (int c = 0; c < kModbusChannels; ++c)
        ASSERT_EQ(own[static_cast<std::size_t>(c)].m_cells[1], "Gas " + std::to_string(c + 1));

    // Later than the 200 ms an RTU reply may take, or the 510 ms of a TCP one.
    const int late = GetParam().tcp ? 700 : 300;
    int rowsWrong = 0, goodTicks = 0;
    for (int round = 0; round < 2; ++round) {
        // Each round has three late ticks and then five in-time ticks. The result of a late tick
        // is ignored because it may time out.
        for (bool slow : {true, true, true, false, false, false, false, false}) {
            m_slave.SetFault(slow ? ModbusSimFault::Late : ModbusSimFault::None, late);
            // Only in-time ticks that return Ok are counted: 2 rounds of 5 give at most 10, and at
            // least 4 are required.
            goodTicks += !slow && monitor.Tick() == ModbusTick::Ok;
            if (slow)
                monitor.Tick();
            for (std::size_t c = 0; c < own.size(); ++c) {
                const MODBUS_CHANNEL_ROW& row = monitor.State().m_channels[c];
                // Every mismatch is counted, but only the first three are reported, to keep the
                // output short.
                if (row.m_cells != own[c].m_cells && ++rowsWrong <= 3)
                    ADD_FAILURE() << "row " << c << " shows " << row.m_cells[1];
            }
        }
    }
    EXPECT_EQ(rowsWrong, 0);
    // The late ticks are expected to have raised the monitor's error count.
    EXPECT_GT(monitor.State().m_errors, 0);
    EXPECT_GE(goodTicks, 4) << "the master reads again once the slave answers in time";
}

// The name generator turns each parameter into the suffix Tcp or Rtu.
INSTANTIATE_TEST_SUITE_P(Sim, ModbusSimFaults, ::testing::Values(Transport{"Tcp", true}, Transport{"Rtu", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A TCP peer that answers each request with the chunks `script` gives, written one by one with
// a short pause between them so that each arrives on its own.
class CScriptedTcpPeer {
public:
    using Bytes = std::vector<uint8_t>;
    using Script = std::function<std::vector<Bytes>(const Bytes& request)>;

    // The peer binds to loopback port 0 so the kernel picks a free port, which getsockname reads
    // back into m_port.
    explicit CScriptedTcpPeer(Script script) : m_script(std::move(script))
    {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listenFd, 1);
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptedTcpPeer()
    {
        ::shutdown(m_listenFd, SHUT_RDWR);
        m_stop = true;
        m_thread.join();
        ::close(m_listenFd);
    }
    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        pollfd p{m_listenFd, POLLIN, 0};
        // The peer waits for a connection in 20 ms slices so that it sees the stop flag.
        while (!m_stop && ::poll(&p, 1, 20) == 0) {
        }
        const int fd = m_stop ? -1 : ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            return;
        // Each request is taken as exactly 12 bytes: a 7-byte MBAP header plus function, two-byte
        // address and two-byte count. MSG_WAITALL waits for all 12, and a short read ends serving.
        Bytes request(12);
        for (;;) {
            pollfd c{fd, POLLIN, 0};
            if (m_stop || ::poll(&c, 1, 20) < 0)
                break;
            // When poll times out with no data, the loop waits again.
            if (c.revents == 0)
                continue;
            if (::recv(fd, request.data(), request.size(), MSG_WAITALL) != 12)
                break;
            for (const Bytes& chunk : m_script(request)) {
                ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                // The 20 ms pause makes each chunk arrive as its own segment.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ::close(fd);
    }

    Script m_script;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The reply to a read of one register holding `value`, under `transactionId`.
std::vector<uint8_t> TcpReadReply(uint16_t transactionId, uint16_t value)
{
    // The MBAP header holds the transaction id, protocol 0 and length 5 (unit, function, count and
    // two data bytes). It is followed by unit 1, function 3, byte count 2 and the big-endian
    // value.
    return {static_cast<uint8_t>(transactionId >> 8), static_cast<uint8_t>(transactionId & 0xFF), 0, 0, 0, 5, 1, 3, 2,
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

// A master on a TCP connection to a peer on loopback.
struct TcpMaster {
    // The result of Open is not checked here; each test asserts the link status.
    explicit TcpMaster(uint16_t port)
    {
        tcp.SetPeer("127.0.0.1", port);
        tcp.Open();
        master.SetLink(&tcp);
    }
    CModbusTCP tcp;
    CModbusMaster master;
};

TEST(ModbusTcpReplies, AnEarlierRequestsReplyIsDroppedWholeAndOursTaken)
{
    using Bytes = std::vector<uint8_t>;
    // The transaction id is read big-endian from the request's first two bytes.
    auto idOf = [](const Bytes& request) { return static_cast<uint16_t>(request[0] << 8 | request[1]); };
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The earlier reply comes in many shapes: a register read, an exception, glued to ours in one
    // segment, or cut inside its header.
    auto earlier = [&](const Bytes& r) { return TcpReadReply(static_cast<uint16_t>(idOf(r) - 1), 0xDEAD); };
    auto ours = [&](const Bytes& r) { return TcpReadReply(idOf(r), 0x0211); };
    struct Row {
        const char* what;
        std::function<std::vector<Bytes>(const Bytes&)> script;
    };
    const Row rows[] = {
        {"a read, then ours", [&](const Bytes& r) { return std::vector<Bytes>{earlier(r), ours(r)}; }},
        {"an exception, then ours",
         [&](const Bytes& r) {
             Bytes exception = earlier(r);
             // The read reply is cut to an exception reply: length field 3 (unit, function, code),
             // function 0x83, which is 0x03 with its high bit set, and exception code 2.
             exception.resize(9);
             exception[5] = 3;
             exception[7] = 0x83;
             exception[8] = 2;
             return std::vector<Bytes>{exception, ours(r)};
         }},
        {"both in one segment", [&](const Bytes& r) { return std::vector<Bytes>{join(earlier(r), ours(r))}; }},
        {"cut in its header",
         [&](const Bytes& r) {
             const Bytes both = join(earlier(r), ours(r));
             // The first read reply is 11 bytes long, so the cut at 3 falls inside its header and
             // the cut at 13 falls two bytes into our reply's header.
             return std::vector<Bytes>{Bytes(both.begin(), both.begin() + 3),
                                       Bytes(both.begin() + 3, both.begin() + 13), Bytes(both.begin() + 13, both.end())};
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CScriptedTcpPeer peer(r.script);
        TcpMaster m(peer.Port());
        ASSERT_EQ(m.tcp.GetStatus(), MODBUS_LINK_OK);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(m.master.ReadChecked(0, 1), MODBUS_OK);
            EXPECT_EQ(m.master.Register(0), 0x0211);
            EXPECT_EQ(m.master.StaleReplies(), 1);
        }
        // A stale reply is not a stream error, so the link stays open.
        EXPECT_EQ(m.tcp.GetStatus(), MODBUS_LINK_OK);
    }
}

TEST(ModbusTcpReplies, OursWithAnotherUnitOrFunctionIsAnErrorEvenUnchecked)
{
    CScriptedTcpPeer peer([](const std::vector<uint8_t>& r) {
        std::vector<uint8_t> reply = TcpReadReply(static_cast<uint16_t>(r[0] << 8 | r[1]), 0x0211);
        // r[9] is the low byte of the start address. XOR 0x04 turns unit 1 into 5 at offset 6, or
        // function 3 into 7 at offset 7.
        reply[r[9] == 1 ? 6 : 7] ^= 0x04; // register 1: another unit; else another function
        return std::vector<std::vector<uint8_t>>{reply};
    });
    TcpMaster m(peer.Port());
    ASSERT_EQ(m.tcp.GetStatus(), MODBUS_LINK_OK);
    EXPECT_EQ(m.master.ReadUnchecked(1, 1), MODBUS_BAD_SLAVE_ADDRESS);
    EXPECT_EQ(m.master.ReadUnchecked(2, 1), MODBUS_ILLEGAL_FUNCTION);
    // These replies carry the request's own transaction id, so none of them counts as stale.
    EXPECT_EQ(m.master.StaleReplies(), 0);
}

TEST(ModbusTcpReplies, AStreamThatIsNotModbusTcpIsDroppedForReopening)
{
    CScriptedTcpPeer peer([](const std::vector<uint8_t>& r) {
        const std::string text = "HTTP/1.1 400 Bad Request\r\n\r\n";
        // Ours follows, but nothing after the bad header can be trusted to start a reply.
        std::vector<uint8_t> bytes(text.begin(), text.end());
        const std::vector<uint8_t> ours = TcpReadReply(static_cast<uint16_t>(r[0] << 8 | r[1]), 0x0211);
        bytes.insert(bytes.end(), ours.begin(), ours.end());
        return std::vector<std::vector<uint8_t>>{bytes};
    });
    TcpMaster m(peer.Port());
    ASSERT_EQ(m.tcp.GetStatus(), MODBUS_LINK_OK);
    // Any error is accepted, but the link must end up closed with a read failure.
    EXPECT_NE(m.master.ReadUnchecked(0, 1), MODBUS_OK);
    EXPECT_EQ(m.tcp.GetStatus(), MODBUS_LINK_READ_FAILED);
    EXPECT_FALSE(m.tcp.IsOpen());
}

TEST(ModbusSimSlave, ServesItsMapToLibmodbus)
{
    CModbusDemoSource source;
    // The slave address is given explicitly as 1.
    CModbusSlave slave(source, 1);
    ASSERT_TRUE(slave.StartTcp());
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", slave.TcpPort());
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_connect(ctx), 0);
    const ModbusRegisters expected = EncodeModbusRegisters(source);
    uint16_t got[kModbusRegisterCount] = {};
    // Registers are read in blocks of 100, within the Modbus limit for one read; the last block
    // takes what remains, min(100, count - first).
    for (int first = 0; first < kModbusRegisterCount; first += 100) {
        const int count = std::min(100, kModbusRegisterCount - first);
        ASSERT_EQ(modbus_read_registers(ctx, first, count, got + first), count) << modbus_strerror(errno);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got));
    EXPECT_EQ(got[0], 0x0213) << "Normal; relay 1, buzzer, AC";
    // Reading the last register and one past it is refused with an illegal data address exception,
    // which libmodbus reports as -1 with errno EMBXILADD.
    EXPECT_EQ(modbus_read_registers(ctx, kModbusRegisterCount - 1, 2, got), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // A write to register 0 counts as an alarm reset, while a write to register 5 is refused.
    EXPECT_EQ(modbus_write_register(ctx, 0, 1), 1);
    EXPECT_EQ(source.AlarmResets(), 1);
    EXPECT_EQ(modbus_write_register(ctx, 5, 1), -1);
    modbus_close(ctx);
    modbus_free(ctx);
}

} // namespace
