// Every way an olvane-cli command can fail, as a factory script meets it: the exit status, one
// line on stderr carrying the system's text, and nothing on stdout but what did succeed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/modbus/ModbusDemoSource.h"
#include "sim/modbus/ModbusSlave.h"
#include "test/support/TestProcess.h"

namespace {

// Each test process gets its own data folder, named by its PID, so parallel runs of this binary do
// not share CustomNames.cfg or output files.
const std::string kDataDir = "/tmp/olvane-cli-failure-test-" + std::to_string(::getpid());
// The rows rely on this folder being absent, so every path under it fails with "No such file or
// directory".
const std::string kMissing = "/nonexistent-olvane-folder";
// A static object whose destructor removes the data folder when the test program ends; the
// error_code overload is used so a folder that was never made, or cannot be removed, throws
// nothing.
struct DataDirCleanup {
    ~DataDirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDataDir, ec);
    }
} s_cleanup;

// The data folder defaults to kDataDir; the damaged-names test passes its own folder so its broken
// CustomNames.cfg is read only by that run.
std::vector<std::string> CliArgs(const std::vector<std::string>& args, const std::string& dataDir = kDataDir)
{
    std::vector<std::string> all{OLVANE_CLI_PATH, "--data-dir", dataDir};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// stderr is one line: "olvane-cli: <text>" (the board's refusals are the log's own line).
void ExpectOneLine(const std::string& err, const std::string& text)
{
    // The comparison is exact, so a second line, a missing newline or any extra text on stderr
    // fails the row.
    EXPECT_EQ(err, "olvane-cli: " + text + "\n");
}

struct FailureRow {
    std::vector<std::string> args;
    int exitCode;
    std::string text; // the whole stderr line after "olvane-cli: "
};

TEST(CliFailure, EveryCommandSaysWhyOnStderrAndLeavesStdoutEmpty)
{
    // The folder must exist before the first command writes into it.
    std::filesystem::create_directories(kDataDir);
    const std::string sensorFile = kDataDir + "/sensor.cfg";
    // A real sensor configuration read from sim:sensor, used below to show that a valid file is
    // still refused when written as a record of another board.
    ASSERT_EQ(RunProcess(CliArgs({"read", "sensor-configuration", "-d", "sim:sensor", "-o", sensorFile})).exitCode, 0);

    const FailureRow rows[] = {
        {{"identity", "-d", "/dev/olvane-no-such-port", "--timeout", "300"},
         1,
         "no identity from /dev/olvane-no-such-port within 300 ms: serial CreateFile failed: No such file or directory"},
        {{"identity"}, 2, "-d DEV is required"},
        {{"status", "-d", "sim:nonsense"}, 1, "unknown simulated board 'sim:nonsense' (sim:main, sim:relay or sim:sensor)"},
        {{"clock", "-d", "sim:nonsense"}, 1, "unknown simulated board 'sim:nonsense' (sim:main, sim:relay or sim:sensor)"},
        {{"action", "reboot"}, 2, "-d DEV is required"},
        {{"--trace", kMissing + "/trace.txt", "watch", "-d", "sim:sensor", "--seconds", "1"},
         1,
         "cannot create trace file " + kMissing + "/trace.txt: No such file or directory"},
        {{"read", "sensor-configuration", "-d", "sim:sensor", "-o", kMissing + "/a.cfg"},
         1,
         "Could not save data in " + kMissing + "/a.cfg. (No such file or directory)"},
        {{"read", "main-diagnostics", "-d", "sim:sensor"}, 1, "main-diagnostics is not a record of a Sensor Card"},
        {{"write", "sensor-configuration", "-d", "sim:sensor", "-i", kMissing + "/a.cfg"},
         1,
         "Could not read " + kMissing + "/a.cfg. (No such file or directory)"},
        {{"write", "main-configuration", "-d", "sim:sensor", "-i", sensorFile},
         1,
         "main-configuration is not a record of a Sensor Card"},
        {{"gas-ranges", "-o", kMissing + "/list.csv"}, 1, "Failed to open file. (No such file or directory)"},
        {{"tz-table", "-o", kMissing + "/TimeZoneList.txt"}, 1, "Failed to open file."},
        {{"tz-convert", "--zone", "5", "--utc", "2100-01-01 08:00:00"},
         1,
         "'2100-01-01 08:00:00' is outside the convertible range"},
        {{"modbus", "--rtu", "/dev/olvane-no-such-port", "--unit", "1"},
         1,
         "Error opening Serial Port. Please use Setup to check settings."},
        {{"no-such-command"}, 2, "unknown command 'no-such-command' (see --help)"},
    };
    // Each row runs on its own; the SCOPED_TRACE shows the row's arguments when one fails.
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const ProcessResult r = RunProcess(CliArgs(row.args));
        EXPECT_EQ(r.exitCode, row.exitCode);
        ExpectOneLine(r.err, row.text);
        // Every row fails before producing output, so stdout must stay empty.
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliFailure, ADamagedNamesFileIsNamedNotPassedOver)
{
    const std::string dataDir = kDataDir + "/damaged";
    std::filesystem::create_directories(dataDir);
    // The explicit length 2 keeps the NUL byte, which a plain string literal would cut off at the
    // first "\0".
    std::ofstream(dataDir + "/CustomNames.cfg", std::ios::binary) << std::string("\x06\x00", 2);
    const ProcessResult r = RunProcess(CliArgs({"gas-ranges", "-o", dataDir + "/list.csv"}, dataDir));
    EXPECT_EQ(r.exitCode, 1);
    ExpectOneLine(r.err, dataDir + "/CustomNames.cfg is not a valid custom names file: it ends early.");
    // The failed names file must stop the command before the list file is created, not leave an
    // empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/list.csv"));
}

TEST(CliFailure, AFailedModbusPollIsOnStderrAndTheRowsStayOnStdout)
{
    CModbusDemoSource source;
    CModbusSlave slave(source, 1);
    ASSERT_TRUE(slave.StartTcp());
    // The slave answers with a Modbus exception, which the CLI reports as "Bad Register Address".
    slave.SetFault(ModbusSimFault::Exception, 2);
    // Both output forms are checked: the poll's failure goes to stderr, while the row with its
    // status is still printed on stdout.
    for (const bool json : {true, false}) {
        std::vector<std::string> args{"modbus", "--tcp", "127.0.0.1:" + std::to_string(slave.TcpPort()), "--unit", "1"};
        if (json)
            args.push_back("--json");
        const ProcessResult r = RunProcess(CliArgs(args));
        EXPECT_EQ(r.exitCode, 1);
        ExpectOneLine(r.err, "Bad Register Address");
        EXPECT_NE(r.out.find(json ? "\"status\":\"Bad Register Address\"}\n" : "status: Bad Register Address\n"),
                  std::string::npos)
            << r.out;
    }
}

TEST(CliFailure, OutputThatCannotBeWrittenFailsTheCommand)
{
    // What a script redirects to a full disk is lost: that is a failure, not a success.
    for (const std::string command : {"list --sim --json", "tz-convert --zone 5 --utc '2021-03-14 10:00:00'",
                                      "identity -d sim:relay --json"}) {
        SCOPED_TRACE(command);
        // The shell is run so the output can be sent to /dev/full, where every write fails with
        // "No space left on device"; the command string is split by sh, so the quoted timestamp
        // stays one argument.
        const ProcessResult r = RunProcess(
            {"/bin/sh", "-c", std::string(OLVANE_CLI_PATH) + " --data-dir " + kDataDir + " " + command + " >/dev/full"});
        EXPECT_EQ(r.exitCode, 1);
        ExpectOneLine(r.err, "cannot write the output: No space left on device");
    }
}

} // namespace
