// olvane-cli modbus against the simulator's slave.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "sim/modbus/ModbusDemoSource.h"
#include "sim/modbus/ModbusSlave.h"

namespace {

struct Result {
    int exit = -1;
    std::string out;
};

// The shell merges stderr into the pipe, so out holds both streams; exit stays -1 when popen fails
// or the tool ends by a signal.
Result Cli(const std::string& arguments)
{
    Result r;
    const std::string command = std::string(OLVANE_CLI_PATH) + " " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ModbusCli, OneFullPollAsJson)
{
    CModbusDemoSource source;
    // The slave answers as unit 5, the unit the command names.
    CModbusSlave slave(source, 5);
    ASSERT_TRUE(slave.StartTcp());
    const Result r = Cli("modbus --tcp 127.0.0.1:" + std::to_string(slave.TcpPort()) + " --unit 5 --json");
    EXPECT_EQ(r.exit, 0) << r.out;
    // The JSON must start with the system object, with the channel list right after it.
    EXPECT_EQ(r.out.rfind("{\"system\":{\"Mode\":\"Normal\",\"R1\":\"Active\",\"R2\":\"Inactive\",\"R3\":\"Inactive\","
                          "\"R4\":\"Inactive\",\"Strobe\":\"Off\",\"Buzzer\":\"On\",\"Power\":\"AC\"},\"channels\":[",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("{\"Channel\":\"1A\",\"Gas\":\"Methane\",\"Reading\":\"12.5 %LEL\",\"Status\":\"OK\","
                         "\"Alarm 1\":\"Off\",\"Alarm 2\":\"Off\",\"Alarm 3\":\"Off\"}"),
              std::string::npos)
        << r.out;
    // A failed channel shows an empty reading next to its alarms.
    EXPECT_NE(r.out.find("{\"Channel\":\"2B\",\"Gas\":\"Nitrogen Dioxide\",\"Reading\":\"\",\"Status\":\"Fail\","
                         "\"Alarm 1\":\"Off\",\"Alarm 2\":\"On\",\"Alarm 3\":\"Off\"}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"Channel\":\"8D\","), std::string::npos);
    // The object ends with the overall poll status after the last channel.
    EXPECT_NE(r.out.find("],\"status\":\"Ok\"}\n"), std::string::npos) << r.out;
    EXPECT_EQ(slave.Frames().size(), 18u) << "nine requests and their replies";
}

TEST(ModbusCli, ClearAlarmOverRtuThenPoll)
{
    CModbusDemoSource source;
    CModbusSlave slave(source, 1);
    ASSERT_TRUE(slave.StartRtu());
    // RTU with an explicit baud and parity; a status line is printed after the alarm clear as
    // well.
    const Result r = Cli("modbus --rtu " + slave.RtuPath() + " --baud 14400 --parity even --unit 1 --clear-alarm");
    EXPECT_EQ(r.exit, 0) << r.out;
    // The demo source counted exactly one alarm reset.
    EXPECT_EQ(source.AlarmResets(), 1);
    EXPECT_NE(r.out.find("status: Ok"), std::string::npos) << r.out;
    const auto frames = slave.Frames();
    ASSERT_FALSE(frames.empty());
    // The alarm clear is the first frame the slave saw, ahead of any poll request.
    EXPECT_EQ(frames[0].m_bytes, (std::vector<uint8_t>{0x01, 0x06, 0x00, 0x00, 0x00, 0x01, 0x48, 0x0A}));
}

TEST(ModbusCli, FailuresAndUsage)
{
    CModbusDemoSource source;
    CModbusSlave slave(source, 1);
    ASSERT_TRUE(slave.StartTcp());
    // An injected exception reply ends the run with exit 1 and that exception's text as its
    // status.
    slave.SetFault(ModbusSimFault::Exception, 2);
    Result r = Cli("modbus --tcp 127.0.0.1:" + std::to_string(slave.TcpPort()) + " --unit 1 --json");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("\"status\":\"Bad Register Address\"}"), std::string::npos) << r.out;

    // A serial port that cannot be opened exits 1 with the setup message.
    r = Cli("modbus --rtu /dev/does-not-exist --unit 1");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("Error opening Serial Port. Please use Setup to check settings."), std::string::npos) << r.out;

    // Usage errors, each exit 2: no transport, two transports, no unit, a port over 65535, an
    // unknown parity, unit 0, and --baud with TCP.
    for (const char* bad : {"modbus --unit 1", "modbus --tcp a --rtu b --unit 1", "modbus --tcp 127.0.0.1",
                            "modbus --tcp 127.0.0.1:99999 --unit 1", "modbus --rtu x --parity mark --unit 1",
                            "modbus --tcp 127.0.0.1 --unit 0", "modbus --tcp 127.0.0.1 --baud 9600 --unit 1"})
        EXPECT_EQ(Cli(bad).exit, 2) << bad;
}

} // namespace
