// olvane-cli flash on the main board's DFU boot loader as a user runs it: against olvane-sim
// --kind dfu in its own process and against the in-process sim:dfu. stdout ends with the end
// message of an operation that succeeded; a failure exits 1 with its end message as the last
// line on stderr, where progress and reasons go too.
#include <gtest/gtest.h>

#include "test/firmware/DfuTestFiles.h"
#include "test/support/SimProcess.h"

using namespace dfutest;

namespace {

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

CliRun Cli(const ScratchDir& dir, const std::string& arguments)
{
    const std::string errPath = dir.Path("stderr.txt");
    const ToolResult r = RunTool(std::string(OLVANE_CLI_PATH) + " " + arguments + " 2>" + errPath);
    const auto err = dir.Read("stderr.txt");
    return {r.exitCode, r.output, std::string(err.begin(), err.end())};
}

// olvane-sim --kind dfu on a socket of the test's own folder, with `faults`.
struct SimDfu {
    explicit SimDfu(const ScratchDir& dir, std::vector<std::string> faults = {})
        : process(OLVANE_SIM_PATH, [&] {
              std::vector<std::string> args = {"--kind", "dfu", "--socket", dir.Path("dfu.sock")};
              for (auto& f : faults)
                  args.insert(args.end(), {"--fault", f});
              return args;
          }())
    {
    }
    std::string Flash(const std::string& what) const { return "flash " + what + " -d unix:" + process.Device() + " --dfu"; }
    CSimProcess process;
};

const std::vector<uint8_t> kImage = Bytes(20000, 5);

std::string Firmware(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& image)
{
    return dir.Write(name, File({Target{.elements = {{0x08000000, image}}}}));
}

} // namespace

TEST(DfuFlashCli, UpgradeThenVerifyAgainstOlvaneSim)
{
    ScratchDir dir;
    const SimDfu sim(dir);
    ASSERT_EQ(sim.process.Device(), dir.Path("dfu.sock"));
    const std::string release = Firmware(dir, "release.dfu", kImage);

    CliRun run = Cli(dir, sim.Flash(release));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Upgrade finished\n");
    EXPECT_NE(run.err.find("DFU boot loader, transfer size 2048, Internal Flash: 12 sectors"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Upgrading Firmware\n"), std::string::npos) << "plain progress lines off a terminal";
    EXPECT_NE(run.err.find("Verifying Firmware 08004000H (90%)"), std::string::npos) << run.err;

    run = Cli(dir, sim.Flash(release + " --verify"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Verify finished\n");

    // A file that differs in its third block: the block's address, exit 1.
    std::vector<uint8_t> changed = kImage;
    changed[2 * 2048 + 100] ^= 0xFF;
    run = Cli(dir, sim.Flash(Firmware(dir, "other.dfu", changed) + " --verify"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with("\nolvane-cli: Verify failed: 08001000H\n")) << run.err;
}

TEST(DfuFlashCli, EraseAgainstOlvaneSim)
{
    ScratchDir dir;
    const SimDfu sim(dir);
    const std::string release = Firmware(dir, "release.dfu", kImage);
    ASSERT_EQ(Cli(dir, sim.Flash(release)).exitCode, 0);

    CliRun run = Cli(dir, sim.Flash("--erase"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Erase finished\n");
    EXPECT_NE(run.err.find("Erasing MCU"), std::string::npos) << run.err;

    run = Cli(dir, sim.Flash(release + " --verify"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with("\nolvane-cli: Verify failed: 08000000H\n")) << "the erase reached the flash: " << run.err;
}

TEST(DfuFlashCli, InjectedFaultsEndInTheFailureMessage)
{
    struct Case {
        const char* fault;
        const char* err; // the last line on stderr
    };
    const Case cases[] = {
        {"write-protect:0x08004000", "\nolvane-cli: Upgrade failed: Device error errERASE at 08004000H.\n"},
        {"unplug@requests=40", "\nolvane-cli: Upgrade failed: DFU request: No such device\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const SimDfu sim(dir, {c.fault});
        const CliRun run = Cli(dir, sim.Flash(Firmware(dir, "release.dfu", kImage)));
        EXPECT_EQ(run.exitCode, 1) << c.fault;
        EXPECT_EQ(run.out, "") << c.fault;
        EXPECT_TRUE(run.err.ends_with(c.err)) << c.fault << ": " << run.err;
    }
}

// A boot loader that an earlier host left in the option bytes' alternate setting refuses every
// flash address until the flash's setting is selected again, which the upgrade does first.
TEST(DfuFlashCli, SelectsTheFlashOfABootLoaderLeftInAnotherMemory)
{
    ScratchDir dir;
    const SimDfu sim(dir, {"alternate:1"});
    const std::string release = Firmware(dir, "release.dfu", kImage);
    CliRun run = Cli(dir, sim.Flash(release));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Upgrade finished\n");
    run = Cli(dir, sim.Flash(release + " --verify"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Verify finished\n");
}

TEST(DfuFlashCli, InProcessSimulator)
{
    ScratchDir dir;
    const std::string release = Firmware(dir, "release.dfu", kImage);
    CliRun run = Cli(dir, "flash " + release + " -d sim:dfu");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Upgrade finished\n");
    // Each run starts a fresh boot loader with an erased flash.
    run = Cli(dir, "flash " + release + " -d sim:dfu --verify");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with("\nolvane-cli: Verify failed: 08000000H\n")) << run.err;
}

TEST(DfuFlashCli, RefusesWhatIsNoDfuDevice)
{
    ScratchDir dir;
    const std::string release = Firmware(dir, "release.dfu", kImage);
    CliRun run = Cli(dir, "flash " + release + " -d unix:" + dir.Path("none.sock") + " --dfu");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "olvane-cli: Failed to open DFU device. (unix:" + dir.Path("none.sock") +
                           ": No such file or directory)\n");

    // What names no device is a usage error: a bus or address out of range, a socket without
    // --dfu (the main board's HID socket has the same form).
    for (const char* device : {"usb:0:1", "usb:1:128", "usb:1", "unix:/tmp/x.sock"}) {
        run = Cli(dir, "flash " + release + " -d " + device);
        EXPECT_EQ(run.exitCode, 2) << device;
        EXPECT_NE(run.err.find("no boot loader serves"), std::string::npos) << device << ": " << run.err;
    }
    run = Cli(dir, "flash " + Firmware(dir, "bad.dfu", {}) + "x -d sim:dfu");
    EXPECT_EQ(run.exitCode, 1);
}

TEST(DfuFlashCli, ListOffersTheSimulatedBootLoader)
{
    ScratchDir dir;
    const CliRun run = Cli(dir, "list --json --sim");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(R"("dfu":[)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"({"name":"Simulated DFU boot loader","node":"sim:dfu","device":"sim:dfu"}]})"),
              std::string::npos)
        << run.out;
}

TEST(DfuFlashCli, OlvaneSimRefusesWhatTheBootLoaderCannotDo)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--fault bogus", "olvane-sim: unknown DFU fault 'bogus'\n"},
        {"--fault write-protect:08004000", "olvane-sim: unknown DFU fault 'write-protect:08004000'\n"},
        {"--fault unplug@requests=x", "olvane-sim: unknown DFU fault 'unplug@requests=x'\n"},
        {"--fault alternate:256", "olvane-sim: unknown DFU fault 'alternate:256'\n"},
        {"--clock-unset", "olvane-sim: option --clock-unset is not for --kind dfu\n"},
        {"--socket", "olvane-sim: option --socket needs a value\n"},
    };
    for (const auto& [arguments, first] : cases) {
        const ToolResult r = RunTool(std::string(OLVANE_SIM_PATH) + " --kind dfu " + arguments + " 2>&1");
        EXPECT_EQ(r.exitCode, 2) << arguments;
        EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), first) << arguments;
    }
}
