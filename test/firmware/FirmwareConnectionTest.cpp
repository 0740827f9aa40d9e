// The hardware poller serving the boot loaders: a DFU device (the main board's boot loader
// model) and a card's serial boot loader on a pseudo-terminal, each through the process the
// desktop program plugs into the poller as its connection.
#include <gtest/gtest.h>

#include "base/ServiceLog.h"
#include "firmware/DfuProcess.h"
#include "firmware/DfuTransportRouter.h"
#include "firmware/SerialBootProcess.h"
#include "links/FixedDeviceList.h"
#include "links/HardwarePoller.h"
#include "sim/bootloader/SimulatedBootLoader.h"
#include "sim/dfu/SimDfuDevice.h"
#include "test/firmware/DfuTestFiles.h"
#include "test/links/LinkTestSupport.h"
#include "test/links/NotifyRecorder.h"

using namespace std::chrono_literals;

namespace {

// The name the fixed device list shows for the simulated DFU device; the poller reports this same
// string as its active port once it has chosen the device.
constexpr const char* kDfuEntry = "DFU boot loader (1-4)";

// The fixture owns the simulated DFU device and the poller. The dfu and serialBoot pointers point
// at processes whose unique_ptrs are moved into the poller in Make, so reading them assumes the
// poller still holds those processes.
struct BootLoaderPollerTest : ::testing::Test {
    CServiceLog log;
    CRecorder ui;
    // A short simulated mass erase keeps the erase test well inside its ten-second wait.
    CSimDfuDevice dfuDevice{SimDfuTiming{.massEraseMs = 40}};
    CDfuProcess* dfu = nullptr;
    CSerialBootProcess* serialBoot = nullptr;
    std::unique_ptr<CHardwarePoller> poller;

    // Log lines reach the recorder as well, which is how the tests find texts such as "Failed to
    // open DFU device." with LinesContaining.
    BootLoaderPollerTest() { log.SetDisplaySink(&ui); }
    ~BootLoaderPollerTest() override
    {
        // Stopping the poller in the destructor body ends its worker before any member, the
        // simulated device included, is destroyed.
        if (poller)
            poller->Stop();
    }

    // Must run before Start. The three lists hold serial ports first and DFU entries third. The
    // router sends the simulated path to dfuDevice, and the small DfuTiming values let erases end
    // in milliseconds.
    void Make(DeviceLists lists)
    {
        poller = std::make_unique<CHardwarePoller>(&ui, log, std::make_unique<CFixedDeviceList>(std::move(lists)));
        auto router = std::make_unique<CDfuTransportRouter>();
        router->Route(CSimDfuDevice::kPath, dfuDevice);
        auto dfuProcess = std::make_unique<CDfuProcess>(
            ui, std::move(router), DfuTiming{.tick = 2ms, .eraseTickSleep = 1ms, .eraseSleepTicks = 2});
        auto bootProcess = std::make_unique<CSerialBootProcess>(&ui);
        // The raw pointers are taken before the moves below, because a moved-from unique_ptr is
        // null.
        dfu = dfuProcess.get();
        serialBoot = bootProcess.get();
        poller->SetDfuConnection(std::move(dfuProcess));
        poller->SetBootLoaderConnection(std::move(bootProcess));
    }

    // Keeps only firmware notifications, in the order recorded, so back() is the latest one.
    std::vector<Notification> FirmwareNotes() const
    {
        std::vector<Notification> out;
        for (const auto& e : ui.Entries())
            if (e.note.message == WM_FIRMWARE_NOTIFY)
                out.push_back(e.note);
        return out;
    }
    // Matches on wParam alone, so the tests check the result in lParam separately.
    bool Ended(int64_t code) const
    {
        const auto notes = FirmwareNotes();
        return std::any_of(notes.begin(), notes.end(), [&](const Notification& n) { return n.wParam == code; });
    }
};

TEST_F(BootLoaderPollerTest, ADfuDeviceIsServedByTheDfuProcess)
{
    Make({{}, {}, {{kDfuEntry, CSimDfuDevice::kPath}}});
    ASSERT_TRUE(poller->Start());
    // The boot loader is chosen at start, reported as connecting, then in contact.
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_COMMUNICATING); }, 5s));
    EXPECT_EQ(poller->Mode(), MODE_DFU);
    EXPECT_EQ(poller->ActivePort(), kDfuEntry);
    const auto notes = ui.DeviceNotes();
    // std::find gives the first occurrence of each pair; comparing the iterators checks their
    // order. A missing pair yields end() and fails the comparison.
    const auto connecting = std::find(notes.begin(), notes.end(),
                                      std::pair<int64_t, int64_t>{DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_CONNECTING});
    const auto contact = std::find(notes.begin(), notes.end(),
                                   std::pair<int64_t, int64_t>{DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_COMMUNICATING});
    EXPECT_LT(connecting, contact);
    // The contact stands in for the identity a boot loader never sends: the frame lays out its panes.
    const auto identity = std::find(notes.begin(), notes.end(), std::pair<int64_t, int64_t>{DEVICE_NOTIFY_IDENTITY, 0});
    EXPECT_NE(identity, notes.end());
    EXPECT_LT(contact, identity);
    EXPECT_TRUE(dfuDevice.IsOpen());
    EXPECT_FALSE(dfu->MemoryMap().empty());
    EXPECT_EQ(dfu->TransferSize(), 2048);

    // The process the poller started runs the main frame's operations.
    ASSERT_EQ(dfutest::Refusal(dfu->StartErase()), "");
    ASSERT_TRUE(WaitUntil([&] { return Ended(DFU_NOTIFY_ERASE_ENDED); }, 10s));
    // The last firmware notice must be the erase end itself, carrying the finished result.
    EXPECT_EQ(FirmwareNotes().back().lParam, FIRMWARE_END_FINISHED);
    EXPECT_EQ(dfuDevice.MassErases(), 1u);

    // "None" stops the worker and closes the device.
    poller->SelectPort("");
    // Both conditions are awaited, since the mode change and the closing of the device need not be
    // seen at the same moment.
    ASSERT_TRUE(WaitUntil([&] { return poller->Mode() == MODE_NONE && !dfuDevice.IsOpen(); }));
    EXPECT_EQ(dfu->State(), LINK_CLOSED);
    EXPECT_EQ(dfutest::Refusal(dfu->StartErase()), "The main board's boot loader is not ready.");
}

TEST_F(BootLoaderPollerTest, ADfuDeviceThatCannotBeOpenedIsReportedAndRetriedUntilItAnswers)
{
    // The device fails to open from the start, so the first attempts report a lost connection
    // instead of contact.
    dfuDevice.UnplugAfter(0);
    Make({{}, {}, {{kDfuEntry, CSimDfuDevice::kPath}}});
    ASSERT_TRUE(poller->Start());
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST); }, 5s));
    ASSERT_TRUE(WaitUntil([&] { return ui.LinesContaining("Failed to open DFU device.") > 0; }));
    EXPECT_FALSE(ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_COMMUNICATING));

    // No new Start is needed: the poller keeps retrying, and the replugged device is reached on a
    // later attempt.
    dfuDevice.Replug();
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_COMMUNICATING); }, 5s));
    EXPECT_EQ(poller->LinkState(), LINK_COMMUNICATING);
}

TEST_F(BootLoaderPollerTest, ACardPortIsServedByTheSerialBootLoaderWhileItIsWanted)
{
    std::string error;
    auto loader = CSimulatedBootLoader::Start({.model = {.productId = 0x448}}, error);
    ASSERT_TRUE(loader) << error;
    // The entry name drops the first five characters of the pseudo-terminal's path; the poller
    // serves the entry by the full path given beside it.
    const std::string entry = "USB Serial Port (" + loader->DevicePath().substr(5) + ")";
    Make({{{entry, loader->DevicePath()}}, {}, {}});
    // Set before Start, so the card port is first served by the serial boot loader and not by the
    // card's firmware link.
    poller->SetBootLoaderWanted(true);
    ASSERT_TRUE(poller->Start());
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_COMMUNICATING); }, 5s));
    EXPECT_EQ(poller->Mode(), MODE_SERIAL_BOOTLOADER);
    EXPECT_TRUE(ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_CONNECTING));
    ASSERT_TRUE(WaitUntil([&] { return serialBoot->Identified(); }, 5s));
    EXPECT_EQ(serialBoot->CardType(), 2u);
    EXPECT_TRUE(ui.Has(DEVICE_NOTIFY_IDENTITY, 0));

    ASSERT_EQ(dfutest::Refusal(serialBoot->StartErase()), "");
    ASSERT_TRUE(WaitUntil([&] { return Ended(SERIAL_BOOT_ERASE_ENDED); }, 10s));
    EXPECT_EQ(FirmwareNotes().back().lParam, FIRMWARE_END_FINISHED);
    int massErases = 0;
    // Edit gives access to the simulated loader's model, here only to read its mass-erase count.
    loader->Edit([&](CBootLoaderModel& m) { massErases = m.MassErases(); });
    EXPECT_EQ(massErases, 1);

    // Back to the card's firmware: the same entry is served by the serial link again.
    poller->SetBootLoaderWanted(false);
    // Reselecting the same entry after clearing the wish moves it to the serial device mode, which
    // closes the boot process.
    poller->SelectPort(entry);
    ASSERT_TRUE(WaitUntil([&] { return poller->Mode() == MODE_SERIAL_DEVICE; }));
    EXPECT_EQ(serialBoot->State(), LINK_CLOSED);
    EXPECT_NE(dfutest::Refusal(serialBoot->StartErase()), "");
}

} // namespace
