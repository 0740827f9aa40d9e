// olvane-cli's board commands as a script runs them: the real program against the simulator,
// in-process (sim:...), as a separate olvane-sim process on a pty, and on a socket.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "cli/CliRecord.h"
#include "test/support/SimProcess.h"
#include "test/support/TraceFile.h"
#include "test/support/TestProcess.h"

namespace {

// Per-process folder, so parallel runs of this binary keep separate data, test files and sockets.
const std::string kDataDir = "/tmp/olvane-cli-test-" + std::to_string(::getpid());
// Removes the data folder and its neighbours when the test process ends.
struct DataDirCleanup {
    ~DataDirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDataDir, ec);
        // The watch test's trace file sits beside the folder rather than in it, so it is removed
        // on its own.
        std::filesystem::remove(kDataDir + "-trace.txt", ec);
    }
} s_cleanup;

// Every run gets the same --data-dir ahead of its own arguments.
ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDataDir});
    return RunProcess(args);
}

// Splits on newlines; a trailing newline adds no empty element, so the size counts the printed
// lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliBoardCommands, IdentityOfEverySimulatedBoardInProcess)
{
    // Each in-process simulator kind, paired with the device type its identity must report.
    const std::pair<const char*, const char*> boards[] = {
        {"sim:relay", "\"m_deviceType\":1"}, {"sim:sensor", "\"m_deviceType\":2"}, {"sim:main", "\"m_deviceType\":3"}};
    for (auto [device, type] : boards) {
        SCOPED_TRACE(device);
        const ProcessResult r = Cli({"identity", "-d", device, "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = Lines(r.out);
        // With --json the whole identity is printed as one line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(Contains(r.out, type)) << r.out;
        for (const char* key : {"m_bootTime", "m_firmwareVersion", "m_firmwareDate", "m_manufactureDate",
                                "m_serialNumber", "m_modelNumber", "m_resetCauses", "m_shutdownMode",
                                "m_identityFlags", "m_shutdownTime"})
            EXPECT_TRUE(Contains(r.out, std::string("\"") + key + "\":")) << key;
        // The uuid is written as a JSON array, not as a single value.
        EXPECT_TRUE(Contains(r.out, "\"m_uuid\":[")) << "three numbers";
    }
    // For people: aligned names with the decoded texts.
    const ProcessResult r = Cli({"identity", "-d", "sim:sensor"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The run of spaces after the name is part of the expected alignment.
    EXPECT_TRUE(Contains(r.out, "m_deviceType       2")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Sensor Card"));
}

TEST(CliBoardCommands, StatusAndIdentityFromOlvaneSimOnAPtyAndOnASocket)
{
    {
        // Without --socket the simulator serves on a pty, and the CLI takes its path as -d
        // unchanged.
        CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "relay"});
        ASSERT_FALSE(sim.Device().empty());
        const ProcessResult r = Cli({"status", "-d", sim.Device(), "--count", "3", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines)
            EXPECT_EQ(line.rfind("{\"record\":\"RELAY_STATUS\",\"m_runState\":", 0), 0u) << line;
    }
    {
        // Here Device() returns exactly the path given, and the CLI needs the unix: prefix to
        // reach it.
        const std::string socket = kDataDir + "-main.sock";
        CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "main", "--socket", socket});
        ASSERT_EQ(sim.Device(), socket);
        ProcessResult r = Cli({"identity", "-d", "unix:" + socket, "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, "\"m_deviceType\":3"));
        r = Cli({"status", "-d", "unix:" + socket, "--count", "2", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Lines(r.out).size(), 2u);
        EXPECT_TRUE(Contains(r.out, "{\"record\":\"MAIN_STATUS\""));
    }
}

TEST(CliBoardCommands, ReadUsesTheConfigurationFileKeys)
{
    // Keys printed by read are the configuration file keys: m_ names for board records, s_ names
    // for channel settings.
    ProcessResult r = Cli({"read", "sensor-configuration", "-d", "sim:sensor", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"m_configurationFlags\":", 0), 0u) << r.out;
    r = Cli({"read", "channel-settings", "--channel", "31", "-d", "sim:main", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "\"s_alarm0_s_setpoint\":"));
    r = Cli({"read", "clock", "-d", "sim:relay", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "\"m_time\":"));
    // A record the board does not have is refused before anything is sent for it.
    r = Cli({"read", "main-diagnostics", "-d", "sim:sensor"});
    // A record the board lacks is exit 1 naming the card; an unknown record name is a usage error,
    // exit 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "main-diagnostics is not a record of a Sensor Card")) << r.err;
    EXPECT_EQ(Cli({"read", "no-such-record", "-d", "sim:sensor"}).exitCode, 2);
}

std::string FileText(const std::string& path)
{
    // Binary mode keeps the CRLF line ends, so files compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets one key of a configuration file we saved (CRLF lines, keys in a fixed order).
void SetKey(const std::string& path, const std::string& key, const std::string& value)
{
    std::string text = FileText(path);
    // Searching for CRLF, key and '=' matches only a whole key at a line start, never one that
    // merely begins or ends with the given key; the [General] header line also puts a CRLF before
    // the first key.
    const std::size_t at = text.find("\r\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    // Skips CRLF, key and '=': key m_warmupSeconds (15 characters) found at 10 gives a value start
    // of 28. The value runs to the next CRLF; on a last line without one, find gives npos and
    // replace stops at the end of the string.
    const std::size_t from = at + 2 + key.size() + 1;
    text.replace(from, text.find("\r\n", from) - from, value);
    std::ofstream(path, std::ios::binary) << text;
}

std::string TestFile(const std::string& name)
{
    std::filesystem::create_directories(kDataDir);
    // Files are prefixed with the current test's name so those of different tests never collide;
    // the folder is created first because a test may call this before any CLI run.
    return kDataDir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
}

TEST(CliBoardCommands, ReadToAFileAndWriteItBackChangesOnlyWhatTheFileChanged)
{
    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "sensor"});
    ASSERT_FALSE(sim.Device().empty());
    const struct {
        std::vector<std::string> record;
        const char* key;
        const char* value;
        const char* fixKey; // the simulated card's filter length 0 (256) is more than its dialog takes
        const char* fixValue;
    } rows[] = {
        {{"sensor-configuration"}, "m_warmupSeconds", "77", "m_adcFilterLengthLelCurrentSense", "64"},
        {{"channel-settings", "--channel", "3"}, "s_alarm0_s_setpoint", "4321", nullptr, nullptr},
    };
    // Each row round-trips one record through a file unchanged, then changes one key and checks
    // that the board took it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.record[0]);
        const std::string saved = TestFile(row.record[0] + "-saved.cfg");
        const std::string again = TestFile(row.record[0] + "-again.cfg");
        auto withDevice = [&](std::vector<std::string> args) {
            // Puts the record arguments right after the verb and appends the device, so read -o
            // saved becomes read, the record, -o saved, -d device.
            args.insert(args.begin() + 1, row.record.begin(), row.record.end());
            args.insert(args.end(), {"-d", sim.Device()});
            return Cli(args);
        };
        ProcessResult r = withDevice({"read", "-o", saved});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The fix goes in before the first write, since the file as read would be refused.
        if (row.fixKey)
            SetKey(saved, row.fixKey, row.fixValue);
        r = withDevice({"write", "-i", saved});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(withDevice({"read", "-o", again}).exitCode, 0);
        // Writing the read file back and reading again must give identical bytes.
        EXPECT_EQ(FileText(again), FileText(saved)) << "the board holds the file's record";

        SetKey(saved, row.key, row.value);
        r = withDevice({"write", "-i", saved});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = withDevice({"read", "--json"});
        // The value is matched unquoted, as a JSON number.
        EXPECT_TRUE(Contains(r.out, "\"" + std::string(row.key) + "\":" + row.value)) << r.out;
    }
}

TEST(CliBoardCommands, WriteRefusesAFileOfAnotherKindAndReportsTheBoardsRefusal)
{
    const std::string channelFile = TestFile("channel.cfg");
    // A channel-settings file read from the sensor card serves as a file of the wrong kind.
    ASSERT_EQ(Cli({"read", "channel-settings", "-d", "sim:sensor", "-o", channelFile}).exitCode, 0);
    ProcessResult r = Cli({"write", "sensor-configuration", "-d", "sim:sensor", "-i", channelFile});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "is not a sensor configuration file")) << r.err;
    // A missing -i FILE is exit 2, and so is write clock, which has no file kind.
    EXPECT_EQ(Cli({"write", "sensor-configuration", "-d", "sim:sensor"}).exitCode, 2) << "no -i FILE";
    EXPECT_EQ(Cli({"write", "clock", "-d", "sim:sensor", "-i", channelFile}).exitCode, 2) << "no file kind";

    // What the dialog would refuse is refused before anything is sent.
    const std::string configFile = TestFile("configuration.cfg");
    ASSERT_EQ(Cli({"read", "sensor-configuration", "-d", "sim:sensor", "-o", configFile}).exitCode, 0);
    // 0 is below the dialog's 1 to 128, so the write is refused by the CLI with the field's label
    // and key.
    SetKey(configFile, "m_adcFilterLengthLelCurrentSense", "0");
    r = Cli({"write", "sensor-configuration", "-d", "sim:sensor", "-i", configFile});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: LEL Current Sense ADC Filter Length (m_adcFilterLengthLelCurrentSense): Enter an "
                     "integer between 1 and 128.\n");

    // 128 is the top of the accepted range, so this write passes validation and reaches a separate
    // simulator whose fault targets command 28, the number the message reports.
    SetKey(configFile, "m_adcFilterLengthLelCurrentSense", "128");
    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "sensor", "--fault", "error:5@cmd=28"});
    r = Cli({"write", "sensor-configuration", "-d", sim.Device(), "-i", configFile});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Device responded to command 28 with Invalid command data.\n");
}

TEST(CliBoardCommands, AChannelWriteEndsWithTheAlarmActionOnceTheBoardAcknowledgedIt)
{
    // 254 is the number of the acknowledgement frame and 51 that of the alarm action;
    // kChannelsWritten is the expected start of the alarm action's payload.
    constexpr int kAck = 254, kAlarmAction = 51;
    const std::vector<uint8_t> kChannelsWritten{3, 0, 0, 0};
    // writeCommand is each record kind's base number plus 2 for channel 2, the same on both board
    // kinds; the last row repeats the first with the write refused.
    const struct {
        const char* kind;
        const char* record;
        int writeCommand; // for channel 2
        bool refused;
    } rows[] = {
        {"sensor", "channel-settings", 152 + 2, false},
        {"sensor", "channel-calibration", 216 + 2, false},
        {"main", "channel-settings", 152 + 2, false},
        {"main", "channel-calibration", 216 + 2, false},
        {"sensor", "channel-settings", 152 + 2, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.record + (row.refused ? " refused" : ""));
        // Main boards run on a socket and their trace is read with the hid flag set; the others
        // run on a pty.
        const bool hid = std::string(row.kind) == "main";
        const std::string trace = TestFile(std::string(row.kind) + "-" + row.record + "-trace.txt");
        const std::string file = TestFile(std::string(row.kind) + "-" + row.record + ".cfg");
        // Each row has its own trace file, so frames from other rows never mix in.
        std::vector<std::string> simArgs{"--kind", row.kind, "--trace", trace};
        if (hid)
            simArgs.insert(simArgs.end(), {"--socket", TestFile("main.sock")});
        // The refused row's fault targets exactly the write command.
        if (row.refused)
            simArgs.insert(simArgs.end(), {"--fault", "error:5@cmd=" + std::to_string(row.writeCommand)});
        CSimProcess sim(OLVANE_SIM_PATH, simArgs);
        ASSERT_FALSE(sim.Device().empty());
        const std::string device = hid ? "unix:" + sim.Device() : sim.Device();
        ASSERT_EQ(Cli({"read", row.record, "--channel", "2", "-d", device, "-o", file}).exitCode, 0);
        const ProcessResult r = Cli({"write", row.record, "--channel", "2", "-d", device, "-i", file});

        const std::vector<TracedFrame> frames = TracedFrames(trace, hid);
        // Returns the index of the first matching frame from `from` on, or frames.size() when none
        // matches, so ASSERT_LT against the size checks that a frame is present.
        auto find = [&](std::size_t from, auto match) {
            for (std::size_t i = from; i < frames.size(); ++i)
                if (match(frames[i]))
                    return i;
            return frames.size();
        };
        // The trace is the simulator's, so frames it did not transmit are the ones it received
        // from the CLI.
        const std::size_t write = find(0, [&](const TracedFrame& f) { return !f.tx && f.number == row.writeCommand; });
        ASSERT_LT(write, frames.size()) << "the board saw the write";
        const std::size_t action = find(0, [&](const TracedFrame& f) { return !f.tx && f.number == kAlarmAction; });
        // A refused write is followed by no alarm action at all.
        if (row.refused) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(action, frames.size()) << "nothing was written, so nothing to tell the board";
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The acknowledgement is a frame 254 sent by the simulator whose first payload byte names
        // the write command, searched only from the write onward.
        const std::size_t ack = find(write, [&](const TracedFrame& f) {
            return f.tx && f.number == kAck && !f.payload.empty() && f.payload[0] == row.writeCommand;
        });
        ASSERT_LT(action, frames.size()) << "the board saw the alarm action";
        // Indices in the trace give the order, so the alarm action must come later than the
        // acknowledgement.
        EXPECT_LT(ack, action) << "the alarm action goes after the write is acknowledged";
        ASSERT_GE(frames[action].payload.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(frames[action].payload.begin(), frames[action].payload.begin() + 4),
                  kChannelsWritten);
        // No second alarm action may follow the first.
        EXPECT_EQ(find(action + 1, [&](const TracedFrame& f) { return !f.tx && f.number == kAlarmAction; }),
                  frames.size())
            << "once";
    }
}

TEST(CliBoardCommands, ActionIsAcknowledgedOrRefusedWithTheLogText)
{
    // The in-process main board acknowledges the action, exit 0.
    ProcessResult r = Cli({"action", "reset-alarms", "-d", "sim:main"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "sensor", "--fault", "error:5@cmd=51"});
    // clear-errors goes out as command 51, which the fault refuses; the error text is the whole of
    // stderr.
    r = Cli({"action", "clear-errors", "-d", sim.Device()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Device responded to command 51 with Invalid command data.\n");
}

// The two defaults actions on a card served by its own olvane-sim process, which keeps its
// records between the commands: each restores its own record and leaves the other alone.
TEST(CliBoardCommands, RestoreActionsPutBackTheirOwnRecordsOnly)
{
    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "relay"});
    ASSERT_FALSE(sim.Device().empty());
    // Both files hold values other than the factory ones, so each restore shows up in a later
    // read.
    const std::string config = kDataDir + "/changed.QelRelayConfig";
    const std::string hardware = kDataDir + "/changed.QelRelayHW";
    std::filesystem::create_directories(kDataDir);
    std::ofstream(config, std::ios::binary) << "[General]\r\nm_relayNormalState=90\r\n";
    std::ofstream(hardware, std::ios::binary)
        << "[General]\r\nm_hardwareSettingsFlags=0\r\nm_vddMinimumMillivolts=2500\r\nm_vddMaximumMillivolts=3900\r\n"
           "m_v24MinimumMillivolts=2500\r\nm_v24MaximumMillivolts=29000\r\nm_temperatureMaximumDegreesC=990\r\n"
           "m_temperatureDeltaDegreesC=10\r\n";
    ProcessResult r = Cli({"write", "relay-configuration", "-d", sim.Device(), "-i", config});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"write", "relay-hardware-settings", "-d", sim.Device(), "-i", hardware});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const auto read = [&](const char* record) {
        const ProcessResult out = Cli({"read", record, "-d", sim.Device(), "--json"});
        EXPECT_EQ(out.exitCode, 0) << out.err;
        return out.out;
    };
    // restore-configuration has to change the configuration, while the hardware settings keep the
    // 2500 written above.
    r = Cli({"action", "restore-configuration", "-d", sim.Device()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "restore-configuration: acknowledged\n");
    EXPECT_TRUE(Contains(read("relay-configuration"), "\"m_relayNormalState\":129")) << "the factory's 0x81";
    EXPECT_TRUE(Contains(read("relay-hardware-settings"), "\"m_vddMinimumMillivolts\":2500")) << "kept";

    // Only now do the hardware settings return to the factory values.
    r = Cli({"action", "restore-hardware-settings", "-d", sim.Device()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "restore-hardware-settings: acknowledged\n");
    const std::string restored = read("relay-hardware-settings");
    EXPECT_TRUE(Contains(restored, "\"m_vddMinimumMillivolts\":3135")) << restored;
    EXPECT_TRUE(Contains(restored, "\"m_temperatureMaximumDegreesC\":700")) << restored;

    // A board that refuses the action: the log's line, exit 1.
    CSimProcess refusing(OLVANE_SIM_PATH, {"--kind", "sensor", "--fault", "error:5@cmd=2"});
    // The fault targets command 2, the number the refusal message names for
    // restore-hardware-settings.
    r = Cli({"action", "restore-hardware-settings", "-d", refusing.Device()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Device responded to command 2 with Invalid command data.\n");
}

TEST(CliBoardCommands, WatchShowsLinkStatesLogLinesAndNotificationsAndTraceRecordsTheFrames)
{
    const std::string trace = kDataDir + "-trace.txt";
    // The global --trace option goes before the verb and writes the CLI's frames to the file
    // beside the data folder.
    const ProcessResult r =
        RunProcess({OLVANE_CLI_PATH, "--data-dir", kDataDir, "--trace", trace, "watch", "-d", "sim:sensor",
                    "--seconds", "2", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Within the two seconds, link state 3, the poller's start line and both notifications must
    // all appear as tagged event lines.
    EXPECT_TRUE(Contains(r.out, "\"event\":\"link\",\"state\":3}"));
    EXPECT_TRUE(Contains(r.out, "\"event\":\"log\",\"level\":\"Major\",\"text\":\"HardwarePoller started\"}"));
    EXPECT_TRUE(Contains(r.out, "\"event\":\"notify\",\"code\":5,\"param\":0}"));
    EXPECT_TRUE(Contains(r.out, "\"event\":\"notify\",\"code\":4,\"param\":3}"));
    for (const auto& line : Lines(r.out))
        EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << line;

    std::ifstream in(trace);
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    // "<ms> tx <bytes>": the identity read is the first frame.
    EXPECT_TRUE(Contains(first, " tx 01 FE 00 00")) << first;

    // The CLI's log file in the data folder.
    std::ifstream log(kDataDir + "/QelOlvane.log");
    std::stringstream text;
    text << log.rdbuf();
    // Each line in the file carries the source tag and the level as comma-separated columns.
    EXPECT_TRUE(Contains(text.str(), ",HardwarePoller (")) << "file lines carry the source tag";
    EXPECT_TRUE(Contains(text.str(), ",Major,HardwarePoller started"));
}

TEST(CliRecord, TextFieldsStopAtTheFirstNulButAFullFieldIsKeptAndJsonIsEscaped)
{
    // Two 16-byte text fields: one filled to its last byte with no NUL, one with a NUL after two
    // characters.
    struct Rec {
        char full[16];
        char cut[16];
    } rec;
    std::memcpy(rec.full, "OLS2305090233ABC", 16);
    std::memcpy(rec.cut, "AB\0CDEFGHIJKLMNO", 16);
    const CliFieldSpec specs[] = {CLI_FIELD(Rec, full), CLI_FIELD(Rec, cut)};
    CCliRecord r;
    r.AddFields(specs, &rec);
    r.AddText("quote", "a\"b\\c\x01");
    EXPECT_EQ(r.JsonMembers(), "\"full\":\"OLS2305090233ABC\",\"cut\":\"AB\",\"quote\":\"a\\\"b\\\\c\\u0001\"");
}

} // namespace
