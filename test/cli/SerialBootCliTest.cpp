// olvane-cli flash --bootloader as a user runs it, against the boot-loader model: stdout ends with
// the end message of an operation that succeeded; failures exit 1 with their end message or
// refusal on stderr, where progress goes too.
#include <gtest/gtest.h>

#include <string>

#include "test/firmware/SerialBootTestSupport.h"

using namespace boottest;

namespace {

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs flash with the model's device path after the given arguments and stderr in a file of the
// rig's folder, which is read back once the tool has exited.
CliRun Flash(BootRig& rig, const std::string& arguments)
{
    // Each run meets a freshly reset card, as after pressing its Reset button.
    rig.loader->Edit([](CBootLoaderModel& m) { m.Reset(); });
    const std::string errPath = rig.dir.Path("stderr.txt");
    const auto r = dfutest::RunTool(std::string(OLVANE_CLI_PATH) + " flash " + arguments + " -d " +
                                    rig.loader->DevicePath() + " 2>" + errPath);
    const auto err = rig.dir.Read("stderr.txt");
    return {r.exitCode, r.output, std::string(err.begin(), err.end())};
}

} // namespace

TEST(SerialBootCli, UpgradesVerifiesAndErasesACard)
{
    // Product ID 0x448 is reported as a sensor card, so the sensor target of the combined file is
    // the one written.
    BootRig rig(Card(0x448), false);
    const CardImages images;
    const std::string file = rig.dir.Write("release.dfu", images.File());

    CliRun run = Flash(rig, file + " --bootloader");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // An upgrade ends with a verify, so the last stdout line is the verify's end message.
    EXPECT_EQ(run.out, "Verify finished\n");
    EXPECT_NE(run.err.find("product ID 0x448 (sensor card)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Upgrading Firmware"), std::string::npos) << "plain progress lines off a terminal";
    EXPECT_NE(run.err.find("Verifying Firmware 08001300H (100%)"), std::string::npos) << run.err;
    // The model's flash from offset 0 holds the sensor image byte for byte.
    EXPECT_EQ(rig.Flash(0, images.sensor.size()), images.sensor);

    run = Flash(rig, file + " --bootloader --verify");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Verify finished\n");

    // --erase takes no file.
    run = Flash(rig, "--bootloader --erase");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Erase finished\n");
    // Erased flash reads 0xFF.
    EXPECT_EQ(rig.Flash(0, 64), std::vector<uint8_t>(64, 0xFF));

    run = Flash(rig, file + " --bootloader --verify");
    EXPECT_EQ(run.exitCode, 1);
    char expected[128];
    // Verify names the first differing address with both bytes; the expected byte is the image's
    // first, printed as two hex digits.
    std::snprintf(expected, sizeof expected,
                  "\nolvane-cli: Verify failed: Address 0x08000000 has 0xFF instead of 0x%02X.\n", images.sensor[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with(expected)) << run.err;
}

TEST(SerialBootCli, FailuresAndRefusalsExitOne)
{
    // Product ID 0x444 is a relay card, so a file with only the sensor target is refused before
    // anything is written.
    BootRig rig(Card(0x444), false);
    const CardImages images;
    const std::string sensorOnly = rig.dir.Write(
        "sensor.dfu", dfutest::File({{.name = "FirmwareSensor", .elements = {{0x08000000, images.sensor}}}}));
    CliRun run = Flash(rig, sensorOnly + " --bootloader");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("olvane-cli: No \"FirmwareRelay\" target in the file."), std::string::npos) << run.err;
    EXPECT_EQ(rig.Flash(0, 64), std::vector<uint8_t>(64, 0xFF)) << "nothing was written";

    // A NACK fault in the model makes the upgrade fail, with the boot loader's text as the last
    // stderr line.
    rig.loader->Edit([](CBootLoaderModel& m) { m.AddFault({BootLoaderFault::Kind::Nack, 0x31, 2, 0, 4}); });
    run = Flash(rig, rig.dir.Write("release.dfu", images.File()) + " --bootloader");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with("\nolvane-cli: Upgrade failed: Received NACK for Bootloader command\n")) << run.err;

    // --verify together with --erase, and flash without --bootloader, are usage errors with exit
    // 2.
    run = Flash(rig, "x.dfu --bootloader --verify --erase");
    EXPECT_EQ(run.exitCode, 2);
    run = Flash(rig, "x.dfu");
    EXPECT_EQ(run.exitCode, 2) << "no boot loader named";
}

// A card whose boot loader names no known card (a wireless card's) takes its own target from a
// combined file; a file of other cards' targets is refused with the targets it holds.
TEST(SerialBootCli, UpgradesACardOfUnknownProductIdFromItsOwnTarget)
{
    // Product ID 0x440 is an unknown card; the combined file holds a relay and a wireless target,
    // and only the wireless image reaches the flash.
    BootRig rig(Card(0x440), false);
    const CardImages images;
    const std::vector<uint8_t> wireless = dfutest::Bytes(4000, 6);
    const std::string combined = rig.dir.Write(
        "combined.dfu", dfutest::File({{.name = "FirmwareRelay", .elements = {{0x08000000, images.relay}}},
                                       {.name = "FirmwareWireless", .elements = {{0x08000000, wireless}}}}));
    CliRun run = Flash(rig, combined + " --bootloader");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Verify finished\n");
    EXPECT_NE(run.err.find("product ID 0x440 (unknown card)"), std::string::npos) << run.err;
    EXPECT_EQ(rig.Flash(0, wireless.size()), wireless);

    // The release file holds only sensor and relay targets, so the refusal names both of them.
    run = Flash(rig, rig.dir.Write("release.dfu", images.File()) + " --bootloader --verify");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with("\nolvane-cli: No target for this card in the file, which holds "
                                  "\"FirmwareSensor\", \"FirmwareRelay\".\n"))
        << run.err;
}
