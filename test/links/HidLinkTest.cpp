/*
 * Drives CHidLink directly, without the poller, between a CDevice and a simulated main board. The
 * link gets its transport from a factory, so a test can hand it the board's transport or one
 * wrapped to fail. The CDevice posts into a CNotificationQueue, which the fixture drains to see
 * which device notifications arrived and in what order. The tests check that the identity is read
 * first, the report chosen for each payload length, the text and state for each fault or system
 * error, and that a restart reads the identity again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "links/HidLink.h"
#include "protocol/CommandSet.h"
#include "protocol/Device.h"
#include "sim/SimulatedBoard.h"
#include "test/links/LinkTestSupport.h"

using namespace std::chrono_literals;

namespace {

// statusPeriod sets how often the board pushes its status; a short period makes several statuses
// arrive before a delayed identity.
std::unique_ptr<CSimulatedBoard> StartMainBoard(std::vector<std::string> faults = {},
                                                std::chrono::milliseconds statusPeriod = 100ms)
{
    SimulatedBoardOptions options;
    options.kind = BoardKind::Main;
    options.statusPeriod = statusPeriod;
    std::string error;
    for (const auto& text : faults)
        options.faults.push_back(*ParseFaultSpec(text, BoardKind::Main, error));
    auto board = CSimulatedBoard::Start(options, error);
    EXPECT_TRUE(board) << error;
    return board;
}

// Output reports the board received: {report id, command}.
std::vector<std::pair<uint8_t, uint8_t>> Received(const CSimulatedBoard& board)
{
    // Only received reports of at least two bytes are kept, since both the id byte and the command
    // byte are needed.
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const auto& e : board.Trace())
        if (!e.tx && e.bytes.size() >= 2)
            out.emplace_back(e.bytes[0], e.bytes[1]);
    return out;
}

bool ReceivedCommand(const CSimulatedBoard& board, uint8_t command)
{
    auto r = Received(board);
    return std::any_of(r.begin(), r.end(), [&](auto& p) { return p.second == command; });
}

// Delegates to a real transport and fails one call the way a device node can.
class CFailingTransport final : public IHidTransport {
public:
    enum class Fail { Open, Drain, Write };
    // Every call except the chosen one passes through to inner. The chosen one sets errno to error
    // and fails, so the link's text carries the system message for that errno.
    CFailingTransport(std::unique_ptr<IHidTransport> inner, Fail fail, int error)
        : m_inner(std::move(inner)), m_fail(fail), m_error(error) {}
    bool Open() override
    {
        // The comma expression sets errno first and then returns the failure value.
        if (m_fail == Fail::Open)
            return errno = m_error, false;
        return m_inner->Open();
    }
    void Close() override { m_inner->Close(); }
    bool ReadProperties(HidDeviceInfo& info) override { return m_inner->ReadProperties(info); }
    int Fd() const override { return m_inner->Fd(); }
    ssize_t ReadReport(std::span<uint8_t> report) override
    {
        if (m_fail == Fail::Drain)
            return errno = m_error, -1;
        return m_inner->ReadReport(report);
    }
    ssize_t WriteReport(std::span<const uint8_t> report) override
    {
        if (m_fail == Fail::Write)
            return errno = m_error, -1;
        return m_inner->WriteReport(report);
    }

private:
    std::unique_ptr<IHidTransport> m_inner;
    Fail m_fail;
    int m_error;
};

struct HidLinkFixture : ::testing::Test {
    CServiceLog log;
    CNotificationQueue notes;
    CDevice device{&notes, log};

    // Drains the queue without waiting and keeps only device-notification codes, so each call
    // returns only what arrived since the previous call.
    std::vector<int64_t> DeviceNotifications()
    {
        std::vector<int64_t> codes;
        while (auto n = notes.Take(0ms))
            if (n->message == WM_DEVICE_NOTIFY)
                codes.push_back(n->wParam);
        return codes;
    }
};

TEST_F(HidLinkFixture, MainBoardIsIdentifiedFirstAndItsPushedStatusIsUsedOnlyAfterwards)
{
    auto board = StartMainBoard();
    CHidLink link(device, [&](const std::string&) { return board->CreateHidTransport(); });
    link.SetTarget("main", "sim");
    link.Start();
    // Waiting for the diagnostics answer as well as the identity makes sure the start-up reads
    // have reached the board.
    ASSERT_TRUE(WaitUntil([&] { return device.Identified() && !device.IsPending(CMD_READ_MAIN_DIAGNOSTICS); }));
    EXPECT_EQ(link.State(), LINK_COMMUNICATING);
    EXPECT_EQ(link.Properties().vendorId, 0x1FC9);
    EXPECT_EQ(link.Properties().productId, 0x8002);

    const auto received = Received(*board);
    ASSERT_FALSE(received.empty());
    // The very first output report, with report id 2, carries the identity read.
    EXPECT_EQ(received[0], std::make_pair(uint8_t{2}, uint8_t{CMD_READ_IDENTITY}));
    for (uint8_t c : {CMD_READ_CLOCK, CMD_READ_MAIN_CONFIGURATION, CMD_READ_MAIN_HARDWARE_SETTINGS})
        EXPECT_TRUE(ReceivedCommand(*board, c)) << int(c);
    EXPECT_EQ(device.Read(&DeviceImage::identity).m_deviceType, DEVICE_TYPE_MAIN);

    // The board pushes its status from the start; none of it counts before the identity.
    ASSERT_TRUE(WaitUntil([&] {
        auto codes = DeviceNotifications();
        return std::find(codes.begin(), codes.end(), DEVICE_NOTIFY_STATUS) != codes.end();
    }));
    // (The queue was drained above; the order is checked on a fresh link below.)

    // Writes go out in the report their payload length picks, and the board accepts them.
    ASSERT_TRUE(device.SendAlarmAction(ALARM_ACTION_CLEAR_ERRORS));           // 4 bytes
    ASSERT_TRUE(device.Write(CMD_WRITE_MAIN_CONFIGURATION, MAIN_CONFIGURATION{})); // 60 bytes
    ASSERT_TRUE(device.Write(CMD_CALIBRATE, CALIBRATION_COMMAND{}));               // 172 bytes
    // Waits until all three writes have left the scheduler.
    ASSERT_TRUE(WaitUntil([&] { return !device.AnyWritePending() && !device.IsPending(CMD_CALIBRATE); }));
    const auto after = Received(*board);
    auto idOf = [&](uint8_t command) {
        auto it = std::find_if(after.begin(), after.end(), [&](auto& p) { return p.second == command; });
        return it == after.end() ? 0 : it->first;
    };
    // The report id follows the payload length: 4 bytes go in report 3, 60 in report 4 and 172 in
    // report 6. idOf gives 0 for a command the board never received.
    EXPECT_EQ(idOf(CMD_ALARM_ACTION), 3);
    EXPECT_EQ(idOf(CMD_WRITE_MAIN_CONFIGURATION), 4);
    EXPECT_EQ(idOf(CMD_CALIBRATE), 6);
    EXPECT_EQ(link.State(), LINK_COMMUNICATING) << link.FailureText();
    link.Stop();
    // Stop leaves the link closed.
    EXPECT_EQ(link.State(), LINK_CLOSED);
}

TEST_F(HidLinkFixture, StatusPushedBeforeTheIdentityIsDiscarded)
{
    // The identity is answered late (within the time-out), so several statuses arrive before it.
    auto board = StartMainBoard({"late:80@cmd=1"}, 10ms);
    CHidLink link(device, [&](const std::string&) { return board->CreateHidTransport(); });
    link.SetTarget("main", "sim");
    link.Start();
    ASSERT_TRUE(WaitUntil([&] { return device.Identified(); }));
    std::this_thread::sleep_for(300ms);
    const auto codes = DeviceNotifications();
    ASSERT_FALSE(codes.empty());
    // The identity is answered 80 ms late while statuses come every 10 ms. The first notification
    // is nonetheless the identity, so the earlier statuses produced none, while later ones still
    // notify.
    EXPECT_EQ(codes.front(), DEVICE_NOTIFY_IDENTITY);
    EXPECT_NE(std::find(codes.begin(), codes.end(), DEVICE_NOTIFY_STATUS), codes.end());
}

struct HidFault {
    std::vector<std::string> faults;
    int32_t state;
    std::string text;
};

TEST_F(HidLinkFixture, EachInjectedFaultGivesItsTextAndState)
{
    // Any input report is contact, the pushed status included: "before contact" needs a board
    // that pushes nothing yet.
    const HidFault faults[] = {
        {{"hid-silence:5000", "no-answer@cmd=1"}, LINK_ERROR_BEFORE_CONTACT,
         "Timed out waiting for HID response for command 1."},
        // The wrong answer is itself an input report, so contact has been made when it is judged.
        {{"hid-silence:5000", "wrong-type@cmd=1"}, LINK_ERROR_AFTER_CONTACT,
         "Response 0 is not correct for command sent 1."},
        {{"no-answer@cmd=1"}, LINK_ERROR_AFTER_CONTACT, "Timed out waiting for HID response for command 1."},
        {{"no-answer@cmd=23"}, LINK_ERROR_AFTER_CONTACT, "Timed out waiting for HID response for command 23."},
        {{"hid-silence:5000@after=1500"}, LINK_ERROR_AFTER_CONTACT, "Timed out waiting for HID status."},
        {{"short:100@cmd=4"}, LINK_ERROR_AFTER_CONTACT, "HID failed to read HID report"},
        {{"unplug@after=1000"}, LINK_ERROR_AFTER_CONTACT, "HID GetOverlappedResult failed: No such device"},
        // Longer than any buffer of the link: refused before anything is read into them.
        {{"report-length:4096"}, LINK_ERROR_BEFORE_CONTACT, "Could not read HID properties"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.faults.back());
        // A fresh CDevice per case keeps identity and pending commands from leaking into the next
        // case; all cases share the fixture's queue and log.
        CDevice dev(&notes, log);
        auto board = StartMainBoard(f.faults);
        CHidLink link(dev, [&](const std::string&) { return board->CreateHidTransport(); });
        link.SetTarget("main", "sim");
        link.Start();
        // Waits up to 4 s for the expected state; on failure the message shows the state reached
        // and its text.
        ASSERT_TRUE(WaitUntil([&] { return link.State() == f.state; }, 4000ms)) << link.State() << " " << link.FailureText();
        EXPECT_EQ(link.FailureText(), f.text);
        // All I/O stops until the poller restarts the link.
        const std::size_t sent = Received(*board).size();
        // For 100 ms after the failure the link sends nothing more, since it waits to be
        // restarted.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(Received(*board).size(), sent);
        link.Stop();
    }
}

TEST_F(HidLinkFixture, FailuresOfTheDeviceNodeCarryTheSystemMessage)
{
    // Each row fails one transport call with a given errno; the expected text ends in the system
    // message for it.
    const struct {
        CFailingTransport::Fail fail;
        int error;
        std::string text;
    } rows[] = {
        {CFailingTransport::Fail::Open, EACCES, "Hid CreateFile Failed: Permission denied"},
        {CFailingTransport::Fail::Drain, EIO, "HID ReadFile Failed: Input/output error"},
        {CFailingTransport::Fail::Write, EPIPE, "HID WriteFile Failed: Broken pipe"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        CDevice dev(&notes, log);
        auto board = StartMainBoard();
        CHidLink link(dev, [&](const std::string&) {
            return std::make_unique<CFailingTransport>(board->CreateHidTransport(), row.fail, row.error);
        });
        link.SetTarget("main", "sim");
        link.Start();
        // In every row the failure comes before any report is read, so the state is before
        // contact.
        ASSERT_TRUE(WaitUntil([&] { return link.State() == LINK_ERROR_BEFORE_CONTACT; }));
        EXPECT_EQ(link.FailureText(), row.text);
        link.Stop();
    }
}

TEST_F(HidLinkFixture, PayloadLongerThanTheOutputReportIsNeverWritten)
{
    // A board that declares 64-byte reports cannot take a 172-byte calibration command.
    auto board = StartMainBoard({"report-length:64"});
    // The command is queued before the link exists, so it is among the first writes the link
    // tries.
    ASSERT_TRUE(device.Write(CMD_CALIBRATE, CALIBRATION_COMMAND{}));
    CHidLink link(device, [&](const std::string&) { return board->CreateHidTransport(); });
    link.SetTarget("main", "sim");
    link.Start();
    ASSERT_TRUE(WaitUntil([&] { return link.State() == LINK_ERROR_BEFORE_CONTACT; }));
    // The length is checked before writing, so the board never sees the command and it stays
    // pending.
    EXPECT_EQ(link.FailureText(), "Command 50 does not fit the HID output report.");
    EXPECT_FALSE(ReceivedCommand(*board, CMD_CALIBRATE));
    EXPECT_TRUE(device.IsPending(CMD_CALIBRATE)) << "the link never drops a command";
}

TEST_F(HidLinkFixture, RestartAfterAFaultReadsTheIdentityAgain)
{
    // The third exchange goes unanswered, after the identity has been read.
    auto board = StartMainBoard({"no-answer@nth=3"});
    CHidLink link(device, [&](const std::string&) { return board->CreateHidTransport(); });
    link.SetTarget("main", "sim");
    link.Start();
    ASSERT_TRUE(WaitUntil([&] { return link.State() == LINK_ERROR_AFTER_CONTACT; }));
    // Reset drops the identity, so the restarted link must read it before anything else.
    device.Reset(); // what the poller does after contact was lost
    // Clearing the trace lets the first report after the restart be checked as the first one
    // received.
    board->ClearTrace();
    link.Restart();
    ASSERT_TRUE(WaitUntil([&] { return device.Identified() && link.State() == LINK_COMMUNICATING; }));
    const auto received = Received(*board);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().second, CMD_READ_IDENTITY);
}

} // namespace
