// olvane-cli channel-settings and calibration-defaults against olvane-sim processes: what the
// board holds afterwards, read back with `read`, and what is refused with the dialogs' texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <unistd.h>

#include "test/support/SimProcess.h"
#include "test/support/TestProcess.h"

namespace {

// The process id keeps test binaries that run at the same time from sharing a data folder or
// socket paths; every CLI call and simulator socket below lives under it.
const std::string kDataDir = "/tmp/olvane-channel-cli-test-" + std::to_string(::getpid());
// A static object whose destructor removes the folder when the test process ends; the error_code
// overload keeps a missing folder or a failed removal from throwing during exit.
struct DataDirCleanup {
    ~DataDirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDataDir, ec);
    }
} s_cleanup;

// Prepends the CLI path and the shared data folder to every invocation; the arguments are taken by
// value so they can be extended in place.
ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDataDir});
    return RunProcess(args);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The members of one flat JSON object line, values as written.
std::map<std::string, std::string> Members(const std::string& json)
{
    std::map<std::string, std::string> out;
    // Captures a \w+ key and a value that is either a quoted string with backslash escapes or a
    // run of characters up to the next comma or closing brace; string values keep their quotation
    // marks, so a gas name compares with them included.
    static const std::regex member(R"re("(\w+)":("(?:[^"\\]|\\.)*"|[^,}]+))re");
    for (std::sregex_iterator it(json.begin(), json.end(), member), end; it != end; ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

// One olvane-sim main board on a socket for a test.
struct MainBoard {
    // The socket is named after the running test, so no two tests in this file share a simulator
    // socket; extra arguments follow the fixed main-board ones.
    explicit MainBoard(std::vector<std::string> extra = {})
    {
        std::filesystem::create_directories(kDataDir);
        const std::string socket =
            kDataDir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sock";
        std::vector<std::string> args{"--kind", "main", "--socket", socket};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<CSimProcess>(OLVANE_SIM_PATH, args);
        // The CLI addresses a socket with the unix: prefix, while Device() returns the bare path.
        device = "unix:" + sim->Device();
    }
    // Reads one channel by its zero-based index (0 is 1A, 1 is 1B, 3 is 1D) as a single JSON line;
    // it uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void, so a failed read returns an empty or partial map and the caller's comparison
    // fails instead.
    std::map<std::string, std::string> Settings(int channel) const
    {
        const ProcessResult r =
            Cli({"read", "channel-settings", "--channel", std::to_string(channel), "-d", device, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Members(r.out);
    }
    std::unique_ptr<CSimProcess> sim;
    std::string device;
};

TEST(ChannelCli, SettingsWritesOnlyTheFieldsGivenToEveryListedChannel)
{
    MainBoard board;
    ASSERT_FALSE(board.sim->Device().empty());
    // 1A and 1B hold different gases, setpoints and alarm types of their own.
    const auto a = board.Settings(0), b = board.Settings(1);
    // If the two channels were equal, copying one channel's values onto the other would go
    // unnoticed, so the test first requires them to differ.
    ASSERT_NE(a.at("s_sensorGasName"), b.at("s_sensorGasName"));
    // Channel names are matched case-insensitively, so 1b is reported as 1B below; the CLI's alarm
    // numbers are one-based and the record keys zero-based, so alarm1, alarm3 and alarm2 land in
    // s_alarm0, s_alarm2 and s_alarm1.
    const ProcessResult r = Cli({"channel-settings", "-d", board.device, "--channels", "1A,1b", "--set",
                                 "alarm1Setpoint=15", "--set", "alarm3Type=Self Resetting", "--set", "alarm2OffDelay=1800"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1A, 1B: written\n");
    for (const auto& [channel, before] : {std::pair{0, a}, std::pair{1, b}}) {
        SCOPED_TRACE(channel);
        auto expected = before;
        // The setpoint is written scaled by 1000: 15 becomes 15000.
        expected["s_alarm0_s_setpoint"] = "15000";
        // "Self Resetting" is stored as type 0.
        expected["s_alarm2_s_type"] = "0";
        expected["s_alarm1_s_offDelay"] = "1800";
        // Comparing the whole map checks that every other field kept its earlier value.
        EXPECT_EQ(board.Settings(channel), expected);
    }
}

TEST(ChannelCli, SettingsRefusesWhatTheDialogRefusesAndWritesNothing)
{
    MainBoard board;
    ASSERT_FALSE(board.sim->Device().empty());
    const auto before = board.Settings(0);
    // Each row is one refused invocation: exit 1 with the dialog's validation text, or exit 2 for
    // arguments the CLI cannot use at all. 1860 seconds is 31 minutes, which is not among the off
    // delay's minute choices, and 960 seconds is 16 minutes, one over the on delay's 15; 256 is
    // one past the address range.
    const struct {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } rows[] = {
        {{"--set", "alarm1OffDelay=1860"}, 1,
         "alarm1OffDelay: Enter a valid Alarm 1 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds)."},
        {{"--set", "alarm2OnDelay=960"}, 1,
         "alarm2OnDelay: Enter a valid Alarm 2 On Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds)."},
        {{"--set", "alarm1Setpoint="}, 1, "alarm1Setpoint: Enter a valid Alarm 1 setpoint"},
        {{"--set", "modbusAddress=256"}, 1, "modbusAddress: Enter an integer between 0 and 255."},
        // T3A ammonia 100 ppm is a Modbus head; 1A sits on a sensor card slot.
        {{"--gas-range", "79"}, 1, "Select head type that is compatible with card slot."},
        {{"--set", "alarm1Type=Sometimes"}, 2, "alarm1Type takes \"Self Resetting\", \"Latching\" or their numbers"},
        {{"--set", "colour=red"}, 2, "--set takes FIELD=VALUE"},
        {{}, 2, "nothing to write"},
    };
    // Every row runs on 1A and must leave stdout empty, since nothing is written.
    for (const auto& row : rows) {
        std::vector<std::string> args{"channel-settings", "-d", board.device, "--channels", "1A"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(row.message);
        const ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, row.exit);
        EXPECT_TRUE(Contains(r.err, row.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // An unknown channel is a usage error, exit 2.
    EXPECT_EQ(Cli({"channel-settings", "-d", board.device, "--channels", "9A", "--set", "state=1"}).exitCode, 2);
    // After all the refusals, 1A still holds exactly what it held before.
    EXPECT_EQ(board.Settings(0), before);
}

TEST(ChannelCli, SettingsGasRangeWritesItsDefaultsAndKeepsTheLocation)
{
    MainBoard board;
    ASSERT_FALSE(board.sim->Device().empty());
    const auto before = board.Settings(3);
    // The oxygen range of 25 % VOL on 1D, a channel on a sensor card slot.
    const ProcessResult r = Cli({"channel-settings", "-d", board.device, "--channels", "1D", "--gas-range", "35"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto after = board.Settings(3);
    // Choosing a gas range rewrites the gas name, setpoints, dead band, triggers and state from
    // that range's defaults, while the location text is kept.
    EXPECT_EQ(after.at("s_location"), before.at("s_location"));
    EXPECT_EQ(after.at("s_sensorGasName"), "\"Oxygen\"");
    EXPECT_EQ(after.at("s_alarm0_s_setpoint"), "19500");
    EXPECT_EQ(after.at("s_alarm1_s_setpoint"), "17000");
    EXPECT_EQ(after.at("s_alarm2_s_setpoint"), "23500");
    EXPECT_EQ(after.at("s_sensorDeadBand"), "500");
    EXPECT_EQ(after.at("s_alarm0_s_trigger"), "1");
    EXPECT_EQ(after.at("s_alarm1_s_trigger"), "1");
    EXPECT_EQ(after.at("s_alarm2_s_trigger"), "0");
    EXPECT_EQ(after.at("s_channelState"), "2");
}

TEST(ChannelCli, SettingsNamesTheChannelsTheBoardNeverConfirmed)
{
    MainBoard board({"--unconfirmed-channel-writes"});
    ASSERT_FALSE(board.sim->Device().empty());
    const ProcessResult r =
        Cli({"channel-settings", "-d", board.device, "--channels", "2B,1A", "--set", "noiseFilter=7 seconds"});
    // Unconfirmed writes end in exit 1 with nothing on stdout.
    EXPECT_EQ(r.exitCode, 1);
    // The channels were given as 2B,1A and are named here in sorted order.
    EXPECT_TRUE(Contains(r.err, "The board has not confirmed the write to channels 1A, 2B")) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ChannelCli, CalibrationDefaultsWaitsForTheBoardsAnswer)
{
    // Later than the fixed 500 ms the dialogs once waited.
    MainBoard board({"--defaults-delay", "1200"});
    // The simulator answers the defaults request only after 1200 ms, so the command has to wait at
    // least that long for its answer.
    ASSERT_FALSE(board.sim->Device().empty());
    const auto settings = board.Settings(0);
    // The expected defaults below hold for this head type, so the test stops if 1A is set up
    // otherwise.
    ASSERT_EQ(settings.at("s_sensorHead"), "2") << "1A is an RWGB head";
    const ProcessResult r = Cli({"calibration-defaults", "-d", board.device, "--channel", "1a", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto defaults = Members(r.out);
    // The defaults follow the channel's range: the maximum is the range and the span half of it by
    // integer division, so a range of 5000 or of 5001 gives a span of 2500.
    const long long range = std::stoll(settings.at("s_sensorRange"));
    EXPECT_EQ(defaults.at("s_calibratedMaximumSensorReading"), std::to_string(range));
    EXPECT_EQ(defaults.at("s_calibratedSpanSensorReading"), std::to_string(range / 2));
    EXPECT_EQ(defaults.at("s_lelCurrent"), "250");
    EXPECT_EQ(defaults.at("s_calibratedAdcZero"), "6500");

    // An unknown channel is refused as a usage error.
    const ProcessResult none = Cli({"calibration-defaults", "-d", board.device, "--channel", "9A"});
    EXPECT_EQ(none.exitCode, 2);
}

} // namespace
