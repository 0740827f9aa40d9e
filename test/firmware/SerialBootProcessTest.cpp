// The boot-loader process against the boot-loader model on a pseudo-terminal: identification,
// the three operations on both cards with both erase commands, every injected fault ending in
// its failure text, cancel in each phase, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "protocol/Records.h"
#include "test/firmware/SerialBootTestSupport.h"

using namespace boottest;
using Fault = BootLoaderFault::Kind;

namespace {

int64_t Count(const std::vector<Notification>& seen, int64_t code)
{
    return std::count_if(seen.begin(), seen.end(), [&](const Notification& n) { return n.wParam == code; });
}

std::vector<int64_t> Addresses(const std::vector<Notification>& seen, int64_t code)
{
    std::vector<int64_t> out;
    for (const Notification& n : seen)
        if (n.wParam == code)
            out.push_back(n.lParam);
    return out;
}

struct CardCase {
    uint16_t productId;
    uint8_t eraseCommand;
    uint32_t cardType;
    uint32_t pageSize;
};

class CardOperations : public testing::TestWithParam<CardCase> {};

} // namespace

TEST_P(CardOperations, IdentifiesThenUpgradesVerifiesAndErases)
{
    const CardCase c = GetParam();
    BootRig rig(Card(c.productId, c.eraseCommand));
    ASSERT_TRUE(rig.WaitIdentified()) << rig.boot.FailureText();
    EXPECT_EQ(rig.boot.State(), LINK_COMMUNICATING);
    const SERIAL_BOOT_IDENTITY id = rig.boot.Identity();
    EXPECT_EQ(id.m_productId, c.productId);
    EXPECT_EQ(id.m_cardType, c.cardType);
    EXPECT_EQ(rig.boot.CardType(), c.cardType);
    EXPECT_EQ(id.m_pageSize, c.pageSize);
    EXPECT_EQ(id.m_eraseCommand, c.eraseCommand);
    EXPECT_EQ(id.m_loaderMajor, 3);
    EXPECT_EQ(id.m_loaderMinor, 1);

    // Something old in the flash, so the upgrade has to erase before it can write.
    const std::vector<uint8_t> old = dfutest::Bytes(8192, 9);
    rig.loader->Edit([&](CBootLoaderModel& m) { m.LoadFlash(0x08000000, old); });

    const CardImages images;
    const std::string file = rig.dir.Write("release.dfu", images.File());
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(file)), "");
    auto seen = rig.RunToEnd();
    ASSERT_EQ(EndMessage(seen), "Verify finished");
    const std::vector<uint8_t>& image = images.For(c.productId);
    const int64_t blocks = (static_cast<int64_t>(image.size()) + 255) / 256;
    EXPECT_EQ(seen.front().wParam, SERIAL_BOOT_UPGRADE_STARTED);
    EXPECT_EQ(seen.front().lParam, 2 * blocks);
    EXPECT_EQ(seen.front().text, "release") << "the file title for the caption";
    EXPECT_EQ(Count(seen, SERIAL_BOOT_ERASING_PAGES), 1);
    EXPECT_EQ(Count(seen, SERIAL_BOOT_WRITING_BLOCK), blocks);
    EXPECT_EQ(Count(seen, SERIAL_BOOT_VERIFYING_BLOCK), blocks);
    EXPECT_EQ(Addresses(seen, SERIAL_BOOT_WRITING_BLOCK)[1], 0x08000100);
    EXPECT_EQ(rig.Flash(0, image.size()), image) << "the card's own target, not the other card's";
    EXPECT_EQ(rig.boot.FileTitle(), "release");

    ASSERT_EQ(Refusal(rig.boot.StartVerify(file)), "");
    seen = rig.RunToEnd();
    EXPECT_EQ(EndMessage(seen), "Verify finished");
    EXPECT_EQ(seen.front().wParam, SERIAL_BOOT_VERIFY_STARTED);
    EXPECT_EQ(seen.front().lParam, blocks);
    EXPECT_EQ(Count(seen, SERIAL_BOOT_WRITING_BLOCK), 0);

    ASSERT_EQ(Refusal(rig.boot.StartErase()), "");
    seen = rig.RunToEnd();
    EXPECT_EQ(EndMessage(seen), "Erase finished");
    EXPECT_EQ(seen.front().wParam, SERIAL_BOOT_ERASE_STARTED);
    EXPECT_EQ(seen.front().lParam, 4);
    EXPECT_EQ(Count(seen, SERIAL_BOOT_ERASING_ALL), 1);
    int massErases = 0;
    std::vector<uint8_t> flash;
    rig.loader->Edit([&](CBootLoaderModel& m) {
        massErases = m.MassErases();
        flash.assign(m.Flash().begin(), m.Flash().end());
    });
    // With Erase (0x43) the upgrade erased everything too; with Extended Erase only its pages.
    EXPECT_EQ(massErases, c.eraseCommand == 0x43 ? 2 : 1);
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; }));

    // The boot loader is kept awake and the process still answers after all that.
    EXPECT_EQ(rig.boot.State(), LINK_COMMUNICATING);
    EXPECT_FALSE(rig.boot.Busy());
}

INSTANTIATE_TEST_SUITE_P(BothCardsBothErases, CardOperations,
                         testing::Values(CardCase{0x444, 0x44, DEVICE_TYPE_RELAY, 1024},
                                         CardCase{0x448, 0x44, DEVICE_TYPE_SENSOR, 2048},
                                         CardCase{0x444, 0x43, DEVICE_TYPE_RELAY, 1024},
                                         CardCase{0x448, 0x43, DEVICE_TYPE_SENSOR, 2048}),
                         [](const auto& row) {
                             return "pid" + std::to_string(row.param.productId) + "_erase" +
                                    std::to_string(row.param.eraseCommand);
                         });

// The upgrade erases exactly the pages its elements cover, wherever they lie, and nothing
// else; a length taken from the last element and counted from page 0 would leave the far
// element's pages unerased (the model then refuses to program them).
TEST(SerialBootProcess, UpgradeErasesEveryPageTheElementsCoverAndNoOther)
{
    BootRig rig(Card(0x444)); // 1 KiB pages
    ASSERT_TRUE(rig.WaitIdentified());
    const std::vector<uint8_t> old = dfutest::Bytes(32 * 1024, 7);
    rig.loader->Edit([&](CBootLoaderModel& m) {
        m.LoadFlash(0x08000000, old);
        m.TakeErasedPages();
    });
    const auto near = dfutest::Bytes(300, 3);
    const auto far = dfutest::Bytes(2100, 4); // 0x08006C00.. spans pages 27, 28 and 29
    const std::string file = rig.dir.Write(
        "two.dfu", dfutest::File({{.name = "FirmwareRelay", .elements = {{0x08000000, near}, {0x08006C00, far}}}}));
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(file)), "");
    EXPECT_EQ(EndMessage(rig.RunToEnd()), "Verify finished");
    std::vector<uint32_t> erased;
    rig.loader->Edit([&](CBootLoaderModel& m) { erased = m.TakeErasedPages(); });
    EXPECT_EQ(erased, (std::vector<uint32_t>{0, 27, 28, 29}));
    EXPECT_EQ(rig.Flash(0, 300), near);
    EXPECT_EQ(rig.Flash(0x6C00, 2100), far);
    // Between them the old contents stay.
    EXPECT_EQ(rig.Flash(0x400, 0x6800), std::vector<uint8_t>(old.begin() + 0x400, old.begin() + 0x6C00));
}

// Write Memory takes whole words: a block whose length is no multiple of 4 goes out filled up
// with 0xFF, and the bytes after the image stay erased.
TEST(SerialBootProcess, PadsTheLastBlockToWholeWords)
{
    BootRig rig(Card(0x448));
    ASSERT_TRUE(rig.WaitIdentified());
    const auto image = dfutest::Bytes(601, 5);
    const std::string file =
        rig.dir.Write("odd.dfu", dfutest::File({{.name = "FirmwareSensor", .elements = {{0x08000000, image}}}}));
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(file)), "");
    const auto seen = rig.RunToEnd();
    EXPECT_EQ(EndMessage(seen), "Verify finished");
    EXPECT_EQ(Addresses(seen, SERIAL_BOOT_WRITING_BLOCK), (std::vector<int64_t>{0x08000000, 0x08000100, 0x08000200}));
    EXPECT_EQ(rig.Flash(0, 601), image);
    EXPECT_EQ(rig.Flash(601, 8), std::vector<uint8_t>(8, 0xFF));
}

namespace {

enum class Op { Upgrade, Verify, Erase };

struct FaultCase {
    const char* name;
    Op op;
    BootLoaderFault fault;
    const char* message; // empty: worked out by the test (a corrupted read-back)
    int32_t state;       // the connection state afterwards
};

constexpr int32_t kAfterContact = LINK_ERROR_AFTER_CONTACT;
constexpr const char* kNack = "Received NACK for Bootloader command";

class InjectedFault : public testing::TestWithParam<FaultCase> {};

} // namespace

// Every refusal, silence or bad read-back during an operation ends it with its failure text,
// never silently and never as a success.
TEST_P(InjectedFault, EndsTheOperationWithItsFailureText)
{
    const FaultCase c = GetParam();
    BootRig rig(Card(0x444));
    ASSERT_TRUE(rig.WaitIdentified());
    const auto image = dfutest::Bytes(3000, 6); // 12 blocks
    const std::string file =
        rig.dir.Write("relay.dfu", dfutest::File({{.name = "FirmwareRelay", .elements = {{0x08000000, image}}}}));
    rig.loader->Edit([&](CBootLoaderModel& m) {
        if (c.op == Op::Verify)
            m.LoadFlash(0x08000000, image);
        m.AddFault(c.fault);
    });
    const std::optional<CError> refused = c.op == Op::Upgrade  ? rig.boot.StartUpgrade(file)
                                          : c.op == Op::Verify ? rig.boot.StartVerify(file)
                                                               : rig.boot.StartErase();
    ASSERT_EQ(Refusal(refused), "");
    const auto seen = rig.RunToEnd();
    std::string expected = c.message;
    if (expected.empty()) {
        const uint32_t at = c.fault.address - 0x08000000;
        char text[128];
        std::snprintf(text, sizeof text, "Verify failed: Address 0x%08X has 0x%02X instead of 0x%02X.",
                      c.fault.address, image[at] ^ 0xFF, image[at]);
        expected = text;
    }
    EXPECT_EQ(EndMessage(seen), expected);
    EXPECT_EQ(rig.boot.State(), c.state);
    EXPECT_FALSE(rig.boot.Busy());
    if (c.state == kAfterContact) {
        EXPECT_EQ(rig.boot.FailureText(), expected.substr(expected.find(": ") + 2)) << "the poller logs the same text";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InjectedFault,
    testing::Values(
        FaultCase{"nack_write_command", Op::Upgrade, {Fault::Nack, 0x31, 0, 0, 5}, "Upgrade failed: Received NACK for Bootloader command", kAfterContact},
        FaultCase{"nack_write_data", Op::Upgrade, {Fault::Nack, 0x31, 2, 0, 3}, "Upgrade failed: Received NACK for Bootloader command", kAfterContact},
        FaultCase{"silent_write_address", Op::Upgrade, {Fault::Silence, 0x31, 1, 0, 2},
                  "Upgrade failed: Timed out waiting for serial response to bootloader program command.", kAfterContact},
        FaultCase{"nack_erase_pages", Op::Upgrade, {Fault::Nack, 0x44, 2}, "Upgrade failed: Received NACK for Bootloader command", kAfterContact},
        FaultCase{"silent_erase_command", Op::Upgrade, {Fault::Silence, 0x44, 0},
                  "Upgrade failed: Timed out waiting for serial response to bootloader erase command.", kAfterContact},
        FaultCase{"silent_read_in_upgrade", Op::Upgrade, {Fault::Silence, 0x11, 2, 0, 4},
                  "Verify failed: Timed out waiting for serial response to bootloader verify command.", kAfterContact},
        FaultCase{"corrupt_read_in_upgrade", Op::Upgrade, {Fault::CorruptRead, 0, 0, 0x08000105}, "", LINK_COMMUNICATING},
        FaultCase{"nack_read_address", Op::Verify, {Fault::Nack, 0x11, 1, 0, 7}, "Verify failed: Received NACK for Bootloader command", kAfterContact},
        FaultCase{"corrupt_read_in_verify", Op::Verify, {Fault::CorruptRead, 0, 0, 0x08000BB7}, "", LINK_COMMUNICATING},
        FaultCase{"nack_erase_all", Op::Erase, {Fault::Nack, 0x44, 2}, "Erase failed: Received NACK for Bootloader command", kAfterContact},
        FaultCase{"silent_erase_all", Op::Erase, {Fault::Silence, 0x44, 2},
                  "Erase failed: Timed out waiting for serial response to bootloader erase command.", kAfterContact}),
    [](const auto& row) { return std::string(row.param.name); });

// A file without a target of the card's name is refused with a clear text, and so is a file of
// other cards' targets for a boot loader whose product ID is no known card's: nothing starts,
// nothing is written.
TEST(SerialBootProcess, RefusesFilesForOtherCardsAndUnknownProductIds)
{
    {
        BootRig rig(Card(0x444));
        ASSERT_TRUE(rig.WaitIdentified());
        const std::string file = rig.dir.Write(
            "sensor.dfu",
            dfutest::File({{.name = "FirmwareSensor", .elements = {{0x08000000, dfutest::Bytes(1000, 1)}}}}));
            EXPECT_EQ(Refusal(rig.boot.StartUpgrade(file)), "No \"FirmwareRelay\" target in the file.");
        EXPECT_EQ(Refusal(rig.boot.StartVerify(file)), "No \"FirmwareRelay\" target in the file.");
        EXPECT_FALSE(rig.boot.Busy());
        EXPECT_FALSE(rig.queue.Take(100ms).has_value());
        EXPECT_EQ(rig.Flash(0, 1000), std::vector<uint8_t>(1000, 0xFF));
    }
    {
        BootRig rig(Card(0x440));
        ASSERT_TRUE(rig.WaitIdentified());
        EXPECT_EQ(rig.boot.CardType(), uint32_t{DEVICE_TYPE_UNKNOWN});
        EXPECT_EQ(rig.boot.Identity().m_pageSize, 2048u);
        const CardImages images;
        const std::string file = rig.dir.Write("release.dfu", images.File());
        const char* refusal =
            "No target for this card in the file, which holds \"FirmwareSensor\", \"FirmwareRelay\".";
        EXPECT_EQ(Refusal(rig.boot.StartUpgrade(file)), refusal);
        EXPECT_EQ(Refusal(rig.boot.StartVerify(file)), refusal);
        EXPECT_FALSE(rig.queue.Take(100ms).has_value());
        EXPECT_EQ(rig.Flash(0, 1000), std::vector<uint8_t>(1000, 0xFF));
        // Erasing needs no firmware of the card's own.
        ASSERT_EQ(Refusal(rig.boot.StartErase()), "");
        EXPECT_EQ(EndMessage(rig.RunToEnd()), "Erase finished");
    }
}

// A card whose boot loader names no known card (a wireless card's) is upgraded and verified from
// its own "FirmwareWireless" target, or from a file's only target, with 2 KiB pages.
TEST(SerialBootProcess, UpgradesACardOfUnknownProductId)
{
    BootRig rig(Card(0x440));
    ASSERT_TRUE(rig.WaitIdentified());
    const CardImages images;
    const std::vector<uint8_t> wireless = dfutest::Bytes(4500, 5);
    const struct {
        const char* what;
        std::vector<dfutest::Target> targets;
        const std::vector<uint8_t>& image;
    } rows[] = {
        {"wireless target among others",
         {{.name = "FirmwareSensor", .elements = {{0x08000000, images.sensor}}},
          {.name = "FirmwareWireless", .elements = {{0x08000000, wireless}}},
          {.name = "FirmwareRelay", .elements = {{0x08000000, images.relay}}}},
         wireless},
        {"the file's only target", {{.name = "Release", .elements = {{0x08000000, images.relay}}}}, images.relay},
    };
    for (const auto& row : rows) {
        rig.loader->Edit([&](CBootLoaderModel& m) { m.LoadFlash(0x08000000, dfutest::Bytes(8192, 9)); });
        const std::string file = rig.dir.Write("wireless.dfu", dfutest::File(row.targets));
        ASSERT_EQ(Refusal(rig.boot.StartUpgrade(file)), "") << row.what;
        const auto seen = rig.RunToEnd();
        EXPECT_EQ(EndMessage(seen), "Verify finished") << row.what;
        EXPECT_EQ(rig.Flash(0, row.image.size()), row.image) << row.what;
        ASSERT_EQ(Refusal(rig.boot.StartVerify(file)), "") << row.what;
        EXPECT_EQ(EndMessage(rig.RunToEnd()), "Verify finished") << row.what;
    }
}

TEST(SerialBootProcess, RefusesASecondOperationWhileOneRuns)
{
    BootRig rig(Card(0x444, 0x44, 115200)); // a paced line, so the upgrade takes a while
    ASSERT_TRUE(rig.WaitIdentified());
    const CardImages images;
    const std::string file = rig.dir.Write("release.dfu", images.File());
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(file)), "");
    EXPECT_TRUE(rig.boot.Busy());
    EXPECT_EQ(Refusal(rig.boot.StartVerify(file)), "Another firmware operation is running.");
    EXPECT_NE(Refusal(rig.boot.StartErase()), "");
    EXPECT_NE(Refusal(rig.boot.StartUpgrade(file)), "");
    const auto seen = rig.RunToEnd();
    EXPECT_EQ(EndMessage(seen), "Verify finished");
    EXPECT_EQ(Count(seen, SERIAL_BOOT_UPGRADE_STARTED), 1) << "the refused requests started nothing";
    EXPECT_EQ(Count(seen, SERIAL_BOOT_VERIFY_STARTED), 0);
    ASSERT_EQ(Refusal(rig.boot.StartVerify(file)), "");
    EXPECT_EQ(EndMessage(rig.RunToEnd()), "Verify finished");
}

namespace {

struct CancelCase {
    const char* name;
    Op op;
    int64_t cancelAfter; // the notification after which the user presses Cancel
    int occurrence;
    const char* message;
    int64_t forbidden; // a code that must not come after the cancel
};

class CancelInEveryPhase : public testing::TestWithParam<CancelCase> {};

} // namespace

TEST_P(CancelInEveryPhase, StopsAtTheNextStep)
{
    const CancelCase c = GetParam();
    BootRig rig(Card(0x448, 0x44, 115200));
    ASSERT_TRUE(rig.WaitIdentified());
    const auto image = dfutest::Bytes(4096, 8); // 16 blocks
    const std::string file =
        rig.dir.Write("sensor.dfu", dfutest::File({{.name = "FirmwareSensor", .elements = {{0x08000000, image}}}}));
    if (c.op == Op::Verify)
        rig.loader->Edit([&](CBootLoaderModel& m) { m.LoadFlash(0x08000000, image); });
    ASSERT_EQ(Refusal(c.op == Op::Verify ? rig.boot.StartVerify(file) : rig.boot.StartUpgrade(file)), "");

    std::vector<Notification> seen;
    int hits = 0;
    while (hits < c.occurrence) {
        auto n = rig.queue.Take(5000ms);
        ASSERT_TRUE(n.has_value());
        ASSERT_FALSE(ReadSerialBootNotify(*n).IsEnd()) << ReadSerialBootNotify(*n).text;
        if (n->wParam == c.cancelAfter)
            ++hits;
    }
    rig.boot.Cancel();
    const auto after = rig.RunToEnd();
    EXPECT_EQ(EndMessage(after), c.message);
    EXPECT_EQ(Count(after, c.forbidden), 0);
    // The block in hand is finished; at most that one more progress code follows.
    EXPECT_LE(after.size(), 2u);
    EXPECT_EQ(rig.boot.State(), LINK_COMMUNICATING) << "a cancel is no failure";
    ASSERT_EQ(Refusal(rig.boot.StartVerify(file)), "") << "and the next operation may start";
    rig.RunToEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CancelInEveryPhase,
    testing::Values(CancelCase{"upgrade_erasing", Op::Upgrade, SERIAL_BOOT_ERASING_PAGES, 1, "Upgrade canceled",
                               SERIAL_BOOT_WRITING_BLOCK},
                    CancelCase{"upgrade_writing", Op::Upgrade, SERIAL_BOOT_WRITING_BLOCK, 3, "Upgrade canceled",
                               SERIAL_BOOT_VERIFYING_BLOCK},
                    CancelCase{"upgrade_verifying", Op::Upgrade, SERIAL_BOOT_VERIFYING_BLOCK, 2, "Verify canceled",
                               SERIAL_BOOT_WRITING_BLOCK},
                    CancelCase{"verify", Op::Verify, SERIAL_BOOT_VERIFYING_BLOCK, 5, "Verify canceled",
                               SERIAL_BOOT_WRITING_BLOCK}),
    [](const auto& row) { return std::string(row.param.name); });

// Stopping the worker (the user picks another port) ends an operation in hand as canceled.
TEST(SerialBootProcess, StopDuringAnOperationEndsIt)
{
    BootRig rig(Card(0x448, 0x44, 115200));
    ASSERT_TRUE(rig.WaitIdentified());
    const CardImages images;
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(rig.dir.Write("release.dfu", images.File()))), "");
    ASSERT_TRUE(rig.WaitFor(SERIAL_BOOT_WRITING_BLOCK));
    rig.boot.Stop();
    EXPECT_EQ(rig.boot.State(), LINK_CLOSED);
    EXPECT_FALSE(rig.boot.Identified());
    EXPECT_EQ(EndMessage(rig.RunToEnd(1000ms)), "Upgrade canceled");
    EXPECT_FALSE(rig.boot.Busy());
}

// A port that goes away is a system failure: the operation in hand ends failed with the system's
// text, the state is LINK_FAILED for the poller to restart, and a restart that cannot open the
// port says so.
TEST(SerialBootProcess, APortThatVanishesFailsTheOperationAndTheRestart)
{
    BootRig rig(Card(0x448, 0x44, 115200));
    ASSERT_TRUE(rig.WaitIdentified());
    const CardImages images;
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(rig.dir.Write("release.dfu", images.File()))), "");
    ASSERT_TRUE(rig.WaitFor(SERIAL_BOOT_WRITING_BLOCK));
    rig.loader->Stop();
    const std::string end = EndMessage(rig.RunToEnd(5000ms));
    EXPECT_EQ(end.rfind("Upgrade failed: serial ", 0), 0u) << end;
    EXPECT_EQ(rig.boot.State(), LINK_FAILED);
    EXPECT_EQ(end, "Upgrade failed: " + rig.boot.FailureText());

    rig.boot.Restart();
    ASSERT_TRUE(WaitUntil([&] { return rig.boot.State() == LINK_FAILED; }, 2000ms));
    EXPECT_EQ(rig.boot.FailureText().rfind("Serial CreateFile failed: ", 0), 0u) << rig.boot.FailureText();
}

TEST(SerialBootProcess, ANodelessPortIsNoComPort)
{
    CSerialBootProcess boot(nullptr);
    boot.SetTarget("Bluetooth link", "");
    boot.Start();
    EXPECT_EQ(boot.State(), LINK_FAILED);
    EXPECT_EQ(boot.FailureText(), "Bluetooth link is not a COM port");
}

// After a protocol error the poller resynchronises: the process starts again from the
// synchronisation byte. The boot loader is still synchronised and half-way into a command, so
// it only answers the second 0x7F, with a NACK, which counts as synchronised.
TEST(SerialBootProcess, ResynchronisesAfterAFailureAndAcceptsANackToTheSyncByte)
{
    BootRig rig(Card(0x444));
    ASSERT_TRUE(rig.WaitIdentified());
    const CardImages images;
    const std::string file = rig.dir.Write("release.dfu", images.File());
    rig.loader->Edit([](CBootLoaderModel& m) { m.AddFault({Fault::Nack, 0x31, 2}); });
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(file)), "");
    EXPECT_EQ(EndMessage(rig.RunToEnd()), "Upgrade failed: Received NACK for Bootloader command");
    EXPECT_EQ(rig.boot.State(), LINK_ERROR_AFTER_CONTACT);
    EXPECT_NE(Refusal(rig.boot.StartVerify(file)), "") << "nothing starts until the poller has acted";

    rig.boot.Reset();
    ASSERT_TRUE(WaitUntil([&] { return !rig.boot.Identified(); }, 1000ms));
    ASSERT_TRUE(rig.WaitIdentified(8000ms)) << rig.boot.FailureText();
    ASSERT_EQ(Refusal(rig.boot.StartUpgrade(file)), "");
    EXPECT_EQ(EndMessage(rig.RunToEnd()), "Verify finished");
}

// The idle boot loader gets one Get Version (two bytes) per 20 ms tick, no more.
TEST(SerialBootProcess, KeepsTheIdleBootLoaderAwakeOncePerTick)
{
    BootRig rig(Card(0x448));
    ASSERT_TRUE(rig.WaitIdentified());
    const uint64_t before = rig.loader->BytesReceived();
    std::this_thread::sleep_for(500ms);
    const uint64_t keepAlives = (rig.loader->BytesReceived() - before) / 2;
    EXPECT_GE(keepAlives, 10u);
    EXPECT_LE(keepAlives, 27u);
}

namespace {

// A scripted boot loader: answers the n-th request (1 byte, then 2-byte commands) with the n-th
// reply, and stays silent after the last.
class ScriptedLoader {
public:
    explicit ScriptedLoader(std::vector<std::vector<uint8_t>> replies) : m_replies(std::move(replies))
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(m_master);
        unlockpt(m_master);
        m_slave = ptsname(m_master);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedLoader()
    {
        m_done = true;
        m_thread.join();
        close(m_master);
    }
    const std::string& Slave() const { return m_slave; }
    std::vector<uint8_t> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void Serve()
    {
        std::size_t request = 0;
        std::size_t have = 0;
        while (!m_done) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            uint8_t b;
            if (read(m_master, &b, 1) != 1)
                continue;
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back(b);
            }
            const std::size_t size = request == 0 ? 1 : 2;
            if (++have < size)
                continue;
            have = 0;
            if (request < m_replies.size())
                (void)!write(m_master, m_replies[request].data(), m_replies[request].size());
            ++request;
        }
    }

    std::vector<std::vector<uint8_t>> m_replies;
    int m_master = -1;
    std::string m_slave;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::vector<uint8_t> m_received;
};

struct SyncCase {
    const char* name;
    std::vector<std::vector<uint8_t>> replies; // to 0x7F, Get, Get Version, Get ID
    int32_t state;
    const char* text;
};

const std::vector<uint8_t> kGoodGet = {0x79, 11, 0x31, 0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44, 0x63, 0x73, 0x82, 0x92, 0x79};

class SynchronisationFailure : public testing::TestWithParam<SyncCase> {};

} // namespace

TEST_P(SynchronisationFailure, EndsInItsText)
{
    const SyncCase c = GetParam();
    ScriptedLoader loader(c.replies);
    CSerialBootProcess boot(nullptr);
    boot.SetTarget("ttyS0", loader.Slave());
    boot.Start();
    ASSERT_TRUE(WaitUntil([&] { return boot.State() == c.state; }, 10000ms)) << boot.State() << " " << boot.FailureText();
    EXPECT_EQ(boot.FailureText(), c.text);
    EXPECT_FALSE(boot.Identified());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SynchronisationFailure,
    testing::Values(
        SyncCase{"garbage_to_sync", {{0x42}}, LINK_ERROR_BEFORE_CONTACT,
                 "Failed to get bootloader synchronization Ack or Nack"},
        SyncCase{"get_refused", {{0x79}, {0x1F}}, kAfterContact, "Received NACK for Bootloader command"},
        SyncCase{"get_without_ack", {{0x79}, std::vector<uint8_t>(15, 0x00)}, kAfterContact,
                 "Did not receive ACK for Bootloader command"},
        SyncCase{"get_short_list",
                 {{0x79}, {0x79, 10, 0x31, 0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44, 0x63, 0x73, 0x82, 0x79, 0x79}},
                 kAfterContact, "Did not receive proper data for Bootloader Get command"},
        SyncCase{"get_silent", {{0x79}}, kAfterContact, "Timed out waiting for serial response to bootloader 1."},
        SyncCase{"version_unterminated", {{0x79}, kGoodGet, {0x79, 0x31, 0, 0, 0x00}}, kAfterContact,
                 "Did not receive proper data for Bootloader Get Version"},
        SyncCase{"id_two_bytes", {{0x79}, kGoodGet, {0x79, 0x31, 0, 0, 0x79}, {0x79, 2, 0x04, 0x48, 0x79}},
                 kAfterContact, "Did not receive proper data for Bootloader Get ID"}),
    [](const auto& row) { return std::string(row.param.name); });

// Three unanswered synchronisation bytes, no more, before the process gives up.
TEST(SerialBootProcess, GivesUpAfterThreeUnansweredSyncBytes)
{
    ScriptedLoader loader({});
    CSerialBootProcess boot(nullptr);
    boot.SetTarget("ttyS0", loader.Slave());
    boot.Start();
    ASSERT_TRUE(WaitUntil([&] { return boot.State() == LINK_ERROR_BEFORE_CONTACT; }, 10000ms));
    EXPECT_EQ(boot.FailureText(), "Failed to get bootloader synchronization");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(loader.Received(), (std::vector<uint8_t>{0x7F, 0x7F, 0x7F}));
}
