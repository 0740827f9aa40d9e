#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "firmware/DfuProcess.h"
#include "firmware/FirmwareNotice.h"
#include "firmware/FirmwareLoad.h"
#include "sim/dfu/SimDfuDevice.h"
#include "test/firmware/DfuTestFiles.h"

using namespace dfutest;
using namespace std::chrono_literals;

namespace {

// The boot loader's busy times are real (a few ms), so a process that does not wait for the
// poll time-out is seen polling early; the process's own pacing is shortened.
constexpr SimDfuTiming kSimTiming{.setAddressMs = 2, .writeMs = 3, .eraseMsPerKiB = 1, .massEraseMs = 60};
constexpr DfuTiming kTiming{.tick = 2ms,
                            .eraseTickSleep = 1ms,
                            .eraseSleepTicks = 3,
                            .massEraseLimit = 3000ms,
                            .statusRetryLimit = 300ms,
                            .verifyEndSleep = 1ms,
                            .commandLimit = 1000ms,
                            .idleAttempts = 8};

struct Outcome {
    std::vector<Notification> notes;

    const Notification& Last() const { return notes.back(); }
    // What the user is told at the end.
    std::string Message() const { return ReadDfuNotify(Last()).text; }
    std::vector<int64_t> Params(int64_t code) const
    {
        std::vector<int64_t> out;
        for (const auto& n : notes)
            if (n.wParam == code)
                out.push_back(n.lParam);
        return out;
    }
    std::size_t ProgressSteps() const
    {
        return std::count_if(notes.begin(), notes.end(), [](const Notification& n) {
            return n.wParam >= DFU_NOTIFY_ERASING_MCU && n.wParam <= DFU_NOTIFY_VERIFYING_BLOCK;
        });
    }
};

// Passes every notification on, after letting a test act on the worker's thread at exactly
// that point of the operation.
class CHookedSink final : public INotifySink {
public:
    explicit CHookedSink(INotifySink& next) : m_next(next) {}
    void Post(Notification n) override
    {
        if (hook)
            hook(n);
        m_next.Post(std::move(n));
    }
    std::function<void(const Notification&)> hook;

private:
    INotifySink& m_next;
};

class DfuProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        process.SetTarget("DFU", CSimDfuDevice::kPath);
        process.Start();
        for (int i = 0; i < 5000 && process.State() == LINK_CLOSED; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(process.State(), LINK_COMMUNICATING) << process.FailureText();
    }

    // Waits for the end code of the operation.
    Outcome Collect(std::function<void(const Notification&)> onNote = {})
    {
        Outcome run;
        while (auto n = queue.Take(10s)) {
            EXPECT_EQ(n->message, WM_FIRMWARE_NOTIFY);
            run.notes.push_back(*n);
            if (onNote)
                onNote(*n);
            if (n->wParam >= DFU_NOTIFY_ERASE_ENDED)
                return run;
        }
        ADD_FAILURE() << "no end code";
        return run;
    }

    // Runs an operation that is to start to its end code.
    Outcome Operate(const std::optional<CError>& refused)
    {
        EXPECT_EQ(Refusal(refused), "");
        return Collect();
    }

    // Writes the firmware file the next upgrade or verify loads.
    void Load(const std::vector<Element>& elements, const std::vector<Target>& more = {})
    {
        std::vector<Target> targets = {Target{.elements = elements}};
        targets.insert(targets.end(), more.begin(), more.end());
        file = dir.Write("fw.dfu", File(targets));
    }

    // The file as the process loads it, for the open device's transfer size.
    MainBoardFirmware Loaded() const
    {
        MainBoardFirmware firmware;
        std::string error;
        EXPECT_TRUE(LoadMainBoardFirmware(file, process.TransferSize(), firmware, error)) << error;
        return firmware;
    }

    Outcome Upgrade() { return Operate(process.StartUpgrade(file)); }
    Outcome Verify() { return Operate(process.StartVerify(file)); }

    ScratchDir dir;
    std::string file;
    CNotificationQueue queue;
    CHookedSink sink{queue};
    CSimDfuDevice sim{kSimTiming};
    CDfuProcess process{sink, sim, kTiming};
};

std::vector<int64_t> BlockAddresses(uint32_t start, int count)
{
    std::vector<int64_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(start + i * 2048);
    return out;
}

} // namespace

TEST_F(DfuProcessTest, UpgradeErasesWritesAndVerifies)
{
    const auto serial = Bytes(20, 9);
    sim.LoadFlash(kPcbSerialNumberAddress, serial);
    const auto image = Bytes(20000, 1);
    Load({{0x08000000, image}});
    EXPECT_EQ(DfuEraseList(process.MemoryMap(), Loaded()), (std::vector<uint32_t>{0x08000000, 0x08004000}));
    EXPECT_EQ(Loaded().m_totalBlocks, 10u);

    const Outcome run = Upgrade();
    EXPECT_EQ(run.notes.front().wParam, DFU_NOTIFY_UPGRADE_STARTED);
    EXPECT_EQ(run.notes.front().lParam, 22);
    EXPECT_EQ(ReadDfuNotify(run.notes.front()).text, "Upgrading Firmware");
    EXPECT_EQ(ReadDfuNotify(run.notes.front()).caption, "Upgrading fw");
    EXPECT_EQ(run.Params(DFU_NOTIFY_ERASING_SECTOR), (std::vector<int64_t>{0x08000000, 0x08004000}));
    EXPECT_EQ(run.Params(DFU_NOTIFY_WRITING_BLOCK), BlockAddresses(0x08000000, 10));
    EXPECT_EQ(run.Params(DFU_NOTIFY_VERIFYING_BLOCK), BlockAddresses(0x08000000, 10));
    EXPECT_EQ(run.ProgressSteps(), 22u);
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_UPGRADE_ENDED);
    EXPECT_EQ(run.Last().lParam, FIRMWARE_END_FINISHED);
    EXPECT_EQ(run.Message(), "Upgrade finished");

    EXPECT_EQ(sim.ReadFlash(0x08000000, image.size()), image);
    EXPECT_EQ(sim.SectorErases(), (std::vector<uint32_t>{0x08000000, 0x08004000}));
    EXPECT_EQ(sim.Writes().size(), 10u);
    EXPECT_EQ(sim.Writes().back().length, 20000u - 9 * 2048);
    // The serial number's sector was not part of the image and kept its record.
    EXPECT_EQ(sim.ReadFlash(kPcbSerialNumberAddress, 20), serial);
    // Every busy time the device named was waited for.
    EXPECT_EQ(sim.EarlyPolls(), 0u);
    EXPECT_EQ(sim.RequestsWhileBusy(), 0u);
    EXPECT_FALSE(process.Busy());
}

TEST_F(DfuProcessTest, EraseListChoosesOverlappedSectorsAndTheDirectory)
{
    const struct {
        const char* what;
        std::vector<Element> elements;
        std::vector<Target> more;
        std::vector<uint32_t> erase;
    } rows[] = {
        {"element ending at a sector's last byte", {{0x08000000, Bytes(0x4000, 1)}}, {}, {0x08000000}},
        {"element one byte longer", {{0x08000000, Bytes(0x4001, 1)}}, {}, {0x08000000, 0x08004000}},
        {"element inside a 128 KB sector", {{0x08030000, Bytes(16, 1)}}, {}, {0x08020000}},
        {"element covering sectors",
         {{0x08008000, Bytes(0x20000, 1)}},
         {},
         {0x08008000, 0x0800C000, 0x08010000, 0x08020000}},
        {"element outside the map", {{0x20000000, Bytes(16, 1)}}, {}, {}},
        {"directory sector, then its own element's sector twice",
         {{0x08000000, Bytes(16, 1)}},
         {Target{.name = "Directory",
                 .elements = {{0x08060000,
                               [] {
                                   auto d = Bytes(72, 2);
                                   SetU32(d, 32, 0x08060010);
                                   return d;
                               }()}}}},
         {0x08000000, 0x08060000, 0x08060000}},
    };
    for (const auto& row : rows) {
        Load(row.elements, row.more);
        EXPECT_EQ(DfuEraseList(process.MemoryMap(), Loaded()), row.erase) << row.what;
    }
}

TEST_F(DfuProcessTest, VerifyReportsTheFirstDifferingBlock)
{
    const auto image = Bytes(3 * 2048 + 100, 4);
    Load({{0x08000000, image}});
    sim.LoadFlash(0x08000000, image);
    Outcome run = Verify();
    EXPECT_EQ(run.notes.front().wParam, DFU_NOTIFY_VERIFY_STARTED);
    EXPECT_EQ(run.notes.front().lParam, 4) << "one step a block";
    EXPECT_EQ(run.Params(DFU_NOTIFY_VERIFYING_BLOCK), BlockAddresses(0x08000000, 4));
    EXPECT_EQ(run.Message(), "Verify finished");

    auto changed = image;
    changed[2 * 2048 + 7] ^= 0x01;
    sim.LoadFlash(0x08000000, changed);
    run = Verify();
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_VERIFY_ENDED);
    EXPECT_EQ(run.Last().lParam, FIRMWARE_END_FAILED);
    EXPECT_EQ(run.Message(), "Verify failed: 08001000H");
    EXPECT_EQ(process.FailureDetail(), "08001000H");
}

TEST_F(DfuProcessTest, WholeFlashErase)
{
    sim.LoadFlash(0x08000000, Bytes(4096, 5));
    sim.LoadFlash(kPcbSerialNumberAddress, Bytes(20, 6));
    const Outcome run = Operate(process.StartErase());
    EXPECT_EQ(run.notes.front().wParam, DFU_NOTIFY_ERASE_STARTED);
    EXPECT_EQ(run.notes.front().lParam, 60);
    EXPECT_GE(run.Params(DFU_NOTIFY_ERASING_MCU).size(), kTiming.eraseSleepTicks + 2);
    EXPECT_EQ(run.Message(), "Erase finished");
    EXPECT_EQ(sim.MassErases(), 1u);
    EXPECT_EQ(sim.ReadFlash(kPcbSerialNumberAddress, 20), std::vector<uint8_t>(20, 0xFF));
    // The erase outlasts the fixed sleeps here: the device's own poll time-out is what is waited.
    EXPECT_EQ(sim.EarlyPolls(), 0u);
}

// A boot loader erasing its whole flash may leave DFU_GETSTATUS unanswered: failed polls are
// asked again on the following ticks, and only polls that keep failing past the bound end the
// erase, with the transport's reason.
TEST_F(DfuProcessTest, WholeFlashEraseOutlastsUnansweredStatusPolls)
{
    // From the first tick after the erase command on, the device leaves polls unanswered.
    uint32_t failing = 3;
    int erasingTicks = 0;
    sink.hook = [&](const Notification& n) {
        if (n.wParam == DFU_NOTIFY_ERASING_MCU && ++erasingTicks == 2)
            sim.FailStatusPolls(failing);
    };
    Outcome run = Operate(process.StartErase());
    EXPECT_EQ(run.Message(), "Erase finished");
    EXPECT_EQ(sim.MassErases(), 1u);

    failing = UINT32_MAX;
    erasingTicks = 0;
    const auto start = std::chrono::steady_clock::now();
    run = Operate(process.StartErase());
    EXPECT_GE(std::chrono::steady_clock::now() - start, kTiming.statusRetryLimit);
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_ERASE_ENDED);
    EXPECT_EQ(run.Last().lParam, FIRMWARE_END_FAILED);
    EXPECT_EQ(run.Message(), "Erase failed: Operation timed out");
    sim.FailStatusPolls(0);
}

TEST_F(DfuProcessTest, EveryFailureEndsTheOperationWithItsMessage)
{
    Load({{0x08000000, Bytes(20000, 1)}});
    // A refused sector erase surfaces as the device's status, not as a silently cleared error.
    sim.SetWriteProtected(0x08004000, true);
    Outcome run = Upgrade();
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_UPGRADE_ENDED);
    EXPECT_EQ(run.Last().lParam, FIRMWARE_END_FAILED);
    EXPECT_EQ(run.Message(), "Upgrade failed: Device error errERASE at 08004000H.");
    EXPECT_TRUE(sim.Writes().empty());
    sim.SetWriteProtected(0x08004000, false);

    // A device that stays busy, one that never returns to idle, and one that is pulled out.
    sim.SetStuckBusy(true);
    run = Upgrade();
    EXPECT_EQ(run.Message(), "Upgrade failed: Time-out waiting for the device.");
    sim.SetStuckBusy(false);

    sim.SetIgnoreClearStatus(true);
    run = Upgrade();
    EXPECT_EQ(run.Message(), "Upgrade failed: The device does not return to idle.");
    sim.SetIgnoreClearStatus(false);

    // Verify a good image while the device leaves the bus part of the way through: the
    // transport's reason is the detail, never an empty text after the colon.
    sim.LoadFlash(0x08000000, Bytes(20000, 1));
    sim.UnplugAfter(60);
    run = Verify();
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_VERIFY_ENDED);
    EXPECT_EQ(run.Last().lParam, FIRMWARE_END_FAILED);
    EXPECT_EQ(run.Message(), "Verify failed: No such device");
    EXPECT_GE(run.Params(DFU_NOTIFY_VERIFYING_BLOCK).size(), 1u);
    EXPECT_LT(run.Params(DFU_NOTIFY_VERIFYING_BLOCK).size(), 10u);
}

TEST_F(DfuProcessTest, WriteFailureIsNotClearedAway)
{
    // The second block lands in a sector that refuses writes once the erases are done.
    Load({{0x08004000 - 2048, Bytes(4096, 1)}});
    sink.hook = [&](const Notification& n) {
        if (n.wParam == DFU_NOTIFY_WRITING_BLOCK)
            sim.SetWriteProtected(0x08004000, true);
    };
    const Outcome run = Upgrade();
    EXPECT_EQ(run.Params(DFU_NOTIFY_ERASING_SECTOR), (std::vector<int64_t>{0x08000000, 0x08004000}));
    EXPECT_EQ(run.Params(DFU_NOTIFY_WRITING_BLOCK), (std::vector<int64_t>{0x08003800, 0x08004000}));
    EXPECT_EQ(run.Message(), "Upgrade failed: Device error errWRITE at 08004000H.");
    EXPECT_TRUE(run.Params(DFU_NOTIFY_VERIFYING_BLOCK).empty());
}

TEST_F(DfuProcessTest, CancelStopsBeforeTheNextTransfer)
{
    Load({{0x08000000, Bytes(20000, 1)}});
    // Cancel is pressed just as the second block is announced.
    sink.hook = [&](const Notification& n) {
        if (n.wParam == DFU_NOTIFY_WRITING_BLOCK && n.lParam == 0x08000800)
            process.Cancel();
    };
    const Outcome run = Upgrade();
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_UPGRADE_ENDED);
    EXPECT_EQ(run.Last().lParam, FIRMWARE_END_CANCELED);
    EXPECT_EQ(run.Message(), "Upgrade canceled");
    // The block in hand is still written; nothing after it.
    EXPECT_EQ(run.Params(DFU_NOTIFY_WRITING_BLOCK), (std::vector<int64_t>{0x08000000, 0x08000800}));
    EXPECT_EQ(sim.Writes().size(), 2u);
    EXPECT_FALSE(process.Busy());
}

TEST_F(DfuProcessTest, OneOperationAtATime)
{
    Load({{0x08000000, Bytes(20000, 1)}});
    Verify();
    ASSERT_EQ(process.FileTitle(), "fw");
    sim.SetStuckBusy(true); // the erase lasts until released
    ASSERT_EQ(Refusal(process.StartErase()), "");
    const std::string other = dir.Write("other.dfu", File({Target{.elements = {{0x08000000, Bytes(16, 2)}}}}));
    EXPECT_EQ(Refusal(process.StartVerify(file)), "A firmware operation is running.");
    EXPECT_EQ(Refusal(process.StartUpgrade(other)), "A firmware operation is running.");
    EXPECT_EQ(Refusal(process.StartErase()), "A firmware operation is running.");
    EXPECT_EQ(Refusal(process.StartReadSerial()), "A firmware operation is running.");
    EXPECT_EQ(Refusal(process.StartWriteSerial(PCB_SERIAL_NUMBER{})), "A firmware operation is running.");
    sim.SetStuckBusy(false);
    const Outcome run = Collect();
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_ERASE_ENDED);
    EXPECT_EQ(run.Params(DFU_NOTIFY_VERIFY_STARTED).size(), 0u);
    EXPECT_EQ(process.FileTitle(), "fw") << "the refused file was not taken";
    EXPECT_EQ(sim.Writes().size(), 0u);
    EXPECT_EQ(Refusal(process.StartVerify(other)), "") << "free again";
    EXPECT_EQ(Collect().Last().wParam, DFU_NOTIFY_VERIFY_ENDED);
}

TEST_F(DfuProcessTest, SerialNumberReadAndWrite)
{
    Outcome run = Operate(process.StartReadSerial());
    EXPECT_EQ(run.notes.size(), 1u); // no progress, only the end
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_READ_SERIAL_ENDED);
    EXPECT_EQ(run.Last().lParam, FIRMWARE_END_FINISHED);
    EXPECT_TRUE(process.SerialBlank());

    PCB_SERIAL_NUMBER record{0x07E50305, {'A', 'B'}};
    run = Operate(process.StartWriteSerial(record));
    EXPECT_EQ(run.Last().wParam, DFU_NOTIFY_WRITE_SERIAL_ENDED);
    EXPECT_EQ(run.Message(), "Write PCB serial number finished");
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_EQ(sim.ReadFlash(kPcbSerialNumberAddress, 20), std::vector<uint8_t>(bytes, bytes + 20));
    EXPECT_EQ(sim.Writes().size(), 1u);

    run = Operate(process.StartReadSerial());
    EXPECT_FALSE(process.SerialBlank());
    EXPECT_EQ(std::memcmp(&process.SerialRead(), &record, 20), 0);

    run = Operate(process.StartWriteSerial(record));
    EXPECT_EQ(run.Message(), "Write PCB serial number failed: Serial number already exists.");
    EXPECT_EQ(sim.Writes().size(), 1u);
}

TEST_F(DfuProcessTest, StoppingTheWorkerEndsTheRunningOperation)
{
    sim.SetStuckBusy(true);
    ASSERT_EQ(Refusal(process.StartErase()), "");
    ASSERT_TRUE(queue.Take(5s)); // started
    process.Stop();
    std::optional<Notification> last;
    while (auto n = queue.Take(100ms))
        last = n;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->wParam, DFU_NOTIFY_ERASE_ENDED);
    EXPECT_EQ(ReadDfuNotify(*last).text, "Erase failed: DFU connection closed.");
    EXPECT_EQ(process.State(), LINK_CLOSED);
    EXPECT_FALSE(sim.IsOpen());
    // Without a worker nothing can run, so nothing is started.
    EXPECT_EQ(Refusal(process.StartErase()), "The main board's boot loader is not ready.");
}

TEST(DfuProcess, DeviceThatCannotBeOpened)
{
    CNotificationQueue queue;
    CSimDfuDevice sim;
    CDfuProcess process(queue, sim, kTiming);
    process.SetTarget("DFU", "sim:other");
    process.Start();
    for (int i = 0; i < 5000 && process.State() == LINK_CLOSED; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(process.State(), LINK_ERROR_AFTER_CONTACT);
    EXPECT_EQ(process.FailureText(), "Failed to open DFU device.");
    ASSERT_EQ(Refusal(process.StartErase()), "");
    auto n = queue.Take(5s);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->wParam, DFU_NOTIFY_ERASE_ENDED);
    EXPECT_EQ(n->lParam, FIRMWARE_END_FAILED);
}

// An earlier host (another tool, or a device map read of another memory) may have left the DFU
// interface in another alternate setting; the process selects the internal flash's before it
// reports contact, so its commands reach the flash.
TEST(DfuProcess, SelectsTheFlashsAlternateSettingOnOpening)
{
    CNotificationQueue queue;
    CSimDfuDevice sim{kSimTiming};
    sim.LeaveInAlternateSetting(1);
    CDfuProcess process(queue, sim, kTiming);
    process.SetTarget("DFU", CSimDfuDevice::kPath);
    process.Start();
    for (int i = 0; i < 5000 && process.State() == LINK_CLOSED; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(process.State(), LINK_COMMUNICATING) << process.FailureText();
    EXPECT_EQ(sim.AlternateSetting(), 0);
    EXPECT_EQ(sim.AlternateSelections(), 1u);

    ScratchDir dir;
    const auto image = Bytes(5000, 3);
    ASSERT_EQ(Refusal(process.StartUpgrade(dir.Write("fw.dfu", File({Target{.elements = {{0x08000000, image}}}})))),
              "");
    const std::optional<Notification> last = TakeEnd(queue, 10s);
    ASSERT_TRUE(last);
    EXPECT_EQ(ReadDfuNotify(*last).text, "Upgrade finished");
    EXPECT_EQ(sim.ReadFlash(0x08000000, image.size()), image);
    process.Stop();
}

namespace {

// The simulated boot loader behind a gate: a class request waits while the gate is shut, as a
// transfer to a hung device does.
class CGatedTransport final : public IDfuTransport {
public:
    explicit CGatedTransport(IDfuTransport& inner) : m_inner(inner) {}
    void Shut() { m_open.store(false); }
    void RefuseAlternateSetting() { m_refuseAlternate.store(true); }
    void Open() { m_open.store(true); }
    bool Waiting() const { return m_waiting.load(); }

    bool Open(const std::string& path) override { return m_inner.Open(path); }
    void Close() override { m_inner.Close(); }
    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out) override
    {
        return m_inner.GetDescriptor(type, index, language, out);
    }
    bool SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting) override
    {
        return !m_refuseAlternate.load() && m_inner.SetAlternateSetting(interfaceNumber, alternateSetting);
    }
    int ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                     std::span<uint8_t> data) override
    {
        m_waiting.store(!m_open.load());
        while (!m_open.load())
            std::this_thread::sleep_for(1ms);
        m_waiting.store(false);
        return m_inner.ClassRequest(deviceToHost, request, value, interfaceNumber, data);
    }
    std::string LastError() const override { return m_inner.LastError(); }

private:
    IDfuTransport& m_inner;
    std::atomic<bool> m_open{true};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_refuseAlternate{false};
};

} // namespace

// Without the flash's alternate setting no command of the process is known to reach the flash:
// a device that refuses the selection is not taken into contact.
TEST(DfuProcess, DeviceThatRefusesTheFlashsAlternateSetting)
{
    CNotificationQueue queue;
    CSimDfuDevice sim{kSimTiming};
    CGatedTransport gate(sim);
    gate.RefuseAlternateSetting();
    CDfuProcess process(queue, gate, kTiming);
    process.SetTarget("DFU", CSimDfuDevice::kPath);
    process.Start();
    for (int i = 0; i < 5000 && process.State() == LINK_CLOSED; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(process.State(), LINK_ERROR_AFTER_CONTACT);
    EXPECT_EQ(process.FailureText(), "Failed to open DFU device.");
    EXPECT_FALSE(sim.IsOpen());
    process.Stop();
}

TEST(DfuProcess, StopGivesUpOnAHungTransferAfterASecondAndNeverStartsASecondWorker)
{
    CNotificationQueue queue;
    CSimDfuDevice sim{kSimTiming};
    CGatedTransport gate(sim);
    CDfuProcess process(queue, gate, kTiming);
    process.SetTarget("DFU", CSimDfuDevice::kPath);
    process.Start();
    for (int i = 0; i < 5000 && process.State() != LINK_COMMUNICATING; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(process.State(), LINK_COMMUNICATING);

    gate.Shut();
    ASSERT_EQ(Refusal(process.StartErase()), "");
    for (int i = 0; i < 5000 && !gate.Waiting(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(gate.Waiting());
    const auto begin = std::chrono::steady_clock::now();
    process.Stop();
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, 1000ms);
    EXPECT_LT(waited, 3000ms);
    // A stop that timed out is a failure of the process, with the system's message for it.
    EXPECT_EQ(process.State(), LINK_ERROR_AFTER_CONTACT);
    EXPECT_EQ(process.FailureText(), "WAIT_TIMEOUT: " + std::string(std::strerror(ETIMEDOUT)));
    // A second worker would open the device and be in contact at once.
    process.Start();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(process.State(), LINK_ERROR_AFTER_CONTACT) << "the hung worker still owns the device";

    gate.Open();
    process.Stop(); // the worker ends once its transfer returns
    process.Start();
    for (int i = 0; i < 5000 && process.State() != LINK_COMMUNICATING; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(process.State(), LINK_COMMUNICATING);
    process.Stop();
}
