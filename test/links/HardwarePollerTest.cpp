/*
 * Tests CHardwarePoller, which picks an entry from the device lists, runs a link to it and feeds a
 * CDevice, against simulated boards. Each test builds a poller with Make from a fixed list that it
 * can later replace through discovery, so plugging and unplugging are simulated by editing the
 * list. The HID node "sim:main" is served by the main board's in-process transport. The tests
 * check which entry wins, what is reported and logged as selection and link state change, and that
 * a failing link neither floods the log nor blocks Stop. CFailureLogFilter is checked on its own
 * with explicit times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "links/FixedDeviceList.h"
#include "links/HardwarePoller.h"
#include "protocol/CommandSet.h"
#include "sim/SimulatedBoard.h"
#include "test/links/LinkTestSupport.h"
#include "test/links/NotifyRecorder.h"

using namespace std::chrono_literals;

namespace {

// Starts a board of the given kind with the parsed faults. Any error text from parsing or starting
// appears in the expectation message.
std::unique_ptr<CSimulatedBoard> StartBoard(BoardKind kind, std::vector<std::string> faults = {})
{
    SimulatedBoardOptions options;
    options.kind = kind;
    std::string error;
    for (const auto& text : faults)
        options.faults.push_back(*ParseFaultSpec(text, kind, error));
    auto board = CSimulatedBoard::Start(options, error);
    EXPECT_TRUE(board) << error;
    return board;
}

DeviceListEntry Com(const std::string& name, const std::string& node) { return {name, node}; }
// The vendor and product ids default to the main board's, so only an entry given other ids, like
// the keyboard below, is a foreign device.
DeviceListEntry Hid(const std::string& name, const std::string& node, uint16_t vid = kMainBoardVendorId,
                    uint16_t pid = kMainBoardProductId)
{
    return {name, node, vid, pid};
}

struct PollerFixture : ::testing::Test {
    CServiceLog log;
    CRecorder ui;
    // Non-owning. It points at the list owned by the current poller, so tests can replace that
    // list's contents while the poller runs.
    CFixedDeviceList* discovery = nullptr;
    std::unique_ptr<CSimulatedBoard> mainBoard;
    std::unique_ptr<CHardwarePoller> poller;

    PollerFixture() { log.SetDisplaySink(&ui); }

    void Make(DeviceLists lists)
    {
        auto fixed = std::make_unique<CFixedDeviceList>(std::move(lists));
        // The pointer is taken before the list is moved into the poller, which then owns it.
        discovery = fixed.get();
        // The HID factory serves "sim:main" only while mainBoard exists; any other node gets
        // nullptr.
        poller = std::make_unique<CHardwarePoller>(&ui, log, std::move(fixed), [this](const std::string& node) {
            return node == "sim:main" && mainBoard ? mainBoard->CreateHidTransport() : nullptr;
        });
    }
    ~PollerFixture() override
    {
        // Make may never have been called, so Stop runs only when a poller exists.
        if (poller)
            poller->Stop();
    }
};

TEST_F(PollerFixture, AtStartADfuDeviceIsPreferredThenTheMainBoardThenACard)
{
    auto relay = StartBoard(BoardKind::Relay);
    mainBoard = StartBoard(BoardKind::Main);
    // The lists are given as serial, HID and DFU. The relay card and the main board are both
    // present, and the main board must win.
    const DeviceLists lists{{Com("USB Serial Port (ttyUSB0)", relay->DevicePath())},
                            {Hid("Olvane Controller (hidraw0)", "sim:main"),
                             Hid("Keyboard (hidraw1)", "/dev/hidraw1", 0x046D, 0xC31C)},
                            {}};
    Make(lists);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(poller->Start());
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_COMMUNICATING); }));
    EXPECT_EQ(poller->ActivePort(), "Olvane Controller (hidraw0)");
    EXPECT_EQ(poller->Mode(), MODE_HID_DEVICE);
    // The device of another vendor is never offered.
    EXPECT_EQ(poller->DeviceList(), (std::vector<std::string>{"USB Serial Port (ttyUSB0)", "Olvane Controller (hidraw0)"}));
    // The first tick, and so the first connection report, comes a second after the start.
    const auto entries = ui.Entries();
    auto communicating = std::find_if(entries.begin(), entries.end(), [](auto& e) {
        return e.note.message == WM_DEVICE_NOTIFY && e.note.wParam == DEVICE_NOTIFY_CONNECTION &&
               e.note.lParam == CONNECTION_COMMUNICATING;
    });
    EXPECT_GE(communicating->at - started, 1000ms);
    EXPECT_EQ(ui.LinesContaining("HardwarePoller started"), 1u);
    const auto notes = ui.DeviceNotes();
    // The first three notes after start must be list changed, port change and connecting, in that
    // order.
    const std::vector<std::pair<int64_t, int64_t>> begin = {{DEVICE_NOTIFY_LIST_CHANGED, 0},
                                                            {DEVICE_NOTIFY_PORT_CHANGE, 0},
                                                            {DEVICE_NOTIFY_CONNECTION, CONNECTION_CONNECTING}};
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(std::vector(notes.begin(), notes.begin() + 3), begin);
    EXPECT_TRUE(poller->Device().Identified());

    // A DFU device wins over both; its connection is not there yet, and that is said plainly.
    DeviceLists withDfu = lists;
    withDfu.dfu.push_back({"DFU in FS Mode (1-2:1.0)", "/dev/bus/usb/001/007"});
    // The first poller is stopped and the recorder cleared before Make replaces the poller with
    // one that also sees a DFU entry.
    poller->Stop();
    ui.Clear();
    Make(withDfu);
    ASSERT_TRUE(poller->Start());
    ASSERT_TRUE(WaitUntil([&] { return ui.LinesContaining("DFU boot loader connection is not available") == 1; }));
    EXPECT_EQ(poller->Mode(), MODE_DFU);
    EXPECT_TRUE(ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_NO_DEVICE));
    // Over more than another second the DFU connection is never reported as communicating, and the
    // link stays closed.
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_BOOTLOADER_COMMUNICATING));
    EXPECT_EQ(poller->LinkState(), LINK_CLOSED);
}

TEST_F(PollerFixture, NoneStopsTheConnectionAndAVanishedSelectionIsReplaced)
{
    auto relay = StartBoard(BoardKind::Relay);
    auto sensor = StartBoard(BoardKind::Sensor);
    Make({{Com("Relay (ttyUSB0)", relay->DevicePath()), Com("Sensor (ttyUSB1)", sensor->DevicePath())}, {}, {}});
    ASSERT_TRUE(poller->Start());
    ASSERT_TRUE(WaitUntil([&] { return poller->LinkState() == LINK_COMMUNICATING; }));
    EXPECT_EQ(poller->ActivePort(), "Relay (ttyUSB0)");

    ui.Clear();
    // An empty name deselects the port: the mode goes to none and the device loses its identity.
    poller->SelectPort("");
    ASSERT_TRUE(WaitUntil([&] { return ui.LinesContaining("No port selected") == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return ui.Count(DEVICE_NOTIFY_CONNECTION, CONNECTION_NO_DEVICE) == 2; }));
    EXPECT_EQ(poller->Mode(), MODE_NONE);
    EXPECT_EQ(poller->ActivePort(), "");
    EXPECT_FALSE(poller->Device().Identified());
    EXPECT_TRUE(ui.Has(DEVICE_NOTIFY_PORT_CHANGE, 0));

    // Selecting by name switches the link to the sensor card, which is identified as
    // DEVICE_TYPE_SENSOR.
    poller->SelectPort("Sensor (ttyUSB1)");
    ASSERT_TRUE(WaitUntil([&] { return poller->LinkState() == LINK_COMMUNICATING && poller->Device().Identified(); }));
    EXPECT_EQ(poller->Device().DeviceType(), DEVICE_TYPE_SENSOR);

    // The sensor card is unplugged: the list changes and the poller moves to the relay card.
    ui.Clear();
    // Set replaces the lists the poller reads. On the next scan the selected entry is gone, so the
    // poller reports a list change and takes the remaining relay card.
    discovery->Set({{Com("Relay (ttyUSB0)", relay->DevicePath())}, {}, {}});
    ASSERT_TRUE(WaitUntil([&] { return poller->ActivePort() == "Relay (ttyUSB0)" && poller->Device().Identified() &&
                                       poller->Device().DeviceType() == DEVICE_TYPE_RELAY; }));
    EXPECT_TRUE(ui.Has(DEVICE_NOTIFY_LIST_CHANGED, 0));

    // An entry in no list connects nothing.
    ui.Clear();
    // A name that is in no list leaves the mode at none and reports no device.
    poller->SelectPort("Gone (ttyUSB7)");
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_NO_DEVICE); }));
    EXPECT_EQ(poller->Mode(), MODE_NONE);
}

TEST_F(PollerFixture, ProtocolErrorBeforeContactKeepsTheSchedulerAndIsLoggedOnce)
{
    // The card never answers correctly: every answer has a type that answers nothing.
    auto relay = StartBoard(BoardKind::Relay, {"wrong-type"});
    Make({{Com("Relay (ttyUSB0)", relay->DevicePath())}, {}, {}});
    ASSERT_TRUE(poller->Start());
    // Raised after the port change (which starts from a fresh scheduler) and before contact:
    // a reset of CDevice would drop it.
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_CONNECTING); }));
    // The write is queued while the link is still only connecting, so it sits in the scheduler
    // that a reset would clear.
    ASSERT_TRUE(poller->Device().SendAlarmAction(ALARM_ACTION_RESET_ALARMS));
    std::this_thread::sleep_for(2500ms);
    // The error recurs on every tick, but only one line reaches the log within these 2.5 s.
    EXPECT_EQ(ui.LinesContaining("Response 0 is not correct for command sent "), 1u);
    EXPECT_EQ(ui.Count(DEVICE_NOTIFY_CONNECTION, CONNECTION_CONNECTING), 2u) << "once at selection, once for the error";
    EXPECT_FALSE(ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST));
    // The link was reset at every tick that saw the error and sent the command again; the
    // scheduler was never reset, so the write is still waiting for its answer.
    std::size_t sent = 0;
    for (const auto& e : relay->Trace())
        if (!e.tx && !e.bytes.empty() && e.bytes[0] == CMD_ALARM_ACTION)
            ++sent;
    // More than 20 copies in 2.5 s show the write being sent again after each link reset.
    EXPECT_GT(sent, 20u);
    EXPECT_TRUE(poller->Device().IsPending(CMD_ALARM_ACTION));
    // The identity read is still pending too, because no answer was ever accepted.
    EXPECT_TRUE(poller->Device().IsPending(CMD_READ_IDENTITY));
}

TEST_F(PollerFixture, LostContactResetsTheSchedulerAndReadsTheIdentityAgain)
{
    // The 30th exchange goes unanswered, long after the identity.
    auto relay = StartBoard(BoardKind::Relay, {"no-answer@nth=30"});
    // nth=30 counts exchanges, so the failure lands well after contact has been made.
    Make({{Com("Relay (ttyUSB0)", relay->DevicePath())}, {}, {}});
    std::vector<int32_t> states;
    std::mutex statesMutex;
    // The observer is set before Start so that the very first state is recorded.
    poller->SetLinkStateObserver([&](int32_t s) {
        std::lock_guard lock(statesMutex);
        states.push_back(s);
    });
    ASSERT_TRUE(poller->Start());
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_COMMUNICATING); }));
    ASSERT_TRUE(WaitUntil([&] { return ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST); }, 5000ms));
    EXPECT_EQ(ui.LinesContaining("Timed out waiting for serial response for command"), 1u);
    // Contact again, after a fresh identity.
    ASSERT_TRUE(WaitUntil([&] { return ui.Count(DEVICE_NOTIFY_CONNECTION, CONNECTION_COMMUNICATING) == 2; }));
    // The second "communicating" above comes only after the scheduler reset and a fresh identity
    // read.
    EXPECT_TRUE(poller->Device().Identified());
    std::size_t identities = 0;
    for (const auto& e : relay->Trace())
        if (!e.tx && !e.bytes.empty() && e.bytes[0] == CMD_READ_IDENTITY)
            ++identities;
    // Exactly two identity reads: one at start and one after the reset.
    EXPECT_EQ(identities, 2u);
    std::lock_guard lock(statesMutex);
    // The first three states are contact, the failure after contact and the reopened link; the
    // last state is contact again.
    const std::vector<int32_t> expected = {LINK_COMMUNICATING, LINK_ERROR_AFTER_CONTACT, LINK_OPEN};
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(std::vector(states.begin(), states.begin() + 3), expected);
    EXPECT_EQ(states.back(), LINK_COMMUNICATING);
}

TEST_F(PollerFixture, AConnectionThatKeepsFailingDoesNotFloodTheLog)
{
    // The node does not exist, so opening the port fails at every tick.
    Make({{Com("Ghost (ttyUSB9)", "/dev/olvane-missing-port")}, {}, {}});
    ASSERT_TRUE(poller->Start());
    std::this_thread::sleep_for(3000ms);
    // Restarted at every tick and reported lost every tick, but written once.
    EXPECT_GT(ui.Count(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST), 10u);
    // The system error text is part of the logged line, and the line appears once.
    EXPECT_EQ(ui.LinesContaining("serial CreateFile failed: No such file or directory"), 1u);
}

TEST(FailureLogFilter, WritesOnceThenOnceAMinuteWithTheRepeatsAndAgainOnChange)
{
    // At t0 "A" is written; the 50 repeats over the next 50 s are held back. At 60 s "A" is
    // written again with a count of 51, the 50 held back plus this call. A different text is
    // written at once, and so is "A" straight after it. After Clear the next "A" counts as new.
    CFailureLogFilter filter;
    const auto t0 = CFailureLogFilter::Clock::now();
    EXPECT_EQ(filter.Filter("A", t0), "A");
    // EXPECT_FALSE means Filter returned nothing to write for that call.
    for (int i = 1; i <= 50; ++i)
        EXPECT_FALSE(filter.Filter("A", t0 + i * 1s)) << i;
    EXPECT_EQ(filter.Filter("A", t0 + 60s), "A (repeated 51 times)");
    EXPECT_FALSE(filter.Filter("A", t0 + 61s));
    EXPECT_EQ(filter.Filter("B", t0 + 62s), "B");
    EXPECT_EQ(filter.Filter("A", t0 + 63s), "A");
    filter.Clear(); // contact made
    EXPECT_EQ(filter.Filter("A", t0 + 64s), "A");
}

TEST_F(PollerFixture, NothingWaitsForTheUserInterface)
{
    // The "UI thread" here holds its own lock while it stops the poller, and the poller posts
    // notifications and log lines all the while: posting never blocks, so stop always returns.
    auto relay = StartBoard(BoardKind::Relay);
    Make({{Com("Relay (ttyUSB0)", relay->DevicePath())}, {}, {}});
    ASSERT_TRUE(poller->Start());
    ASSERT_TRUE(WaitUntil([&] { return poller->LinkState() == LINK_COMMUNICATING; }));
    for (int i = 0; i < 5; ++i) {
        // Alternates deselecting and reselecting the relay five times, starting with deselect, so
        // the poller is busy changing ports when Stop comes.
        poller->SelectPort(i % 2 ? "Relay (ttyUSB0)" : "");
        std::this_thread::sleep_for(30ms);
    }
    std::atomic<bool> stopped{false};
    // Stop runs on its own thread so that the test can give up after 5 s instead of hanging.
    std::thread ui_thread([&] {
        poller->Stop();
        stopped = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 5000ms));
    ui_thread.join();
    // Started() is false once Stop has returned.
    EXPECT_FALSE(poller->Started());
}

} // namespace
