// The relay cycle test against the simulated relay card on its pseudo-terminal, served by the
// real hardware poller, serial link and CDevice: the relays the card sees for each order, the
// test mode entered and left, a lost connection logged and the driving resumed.
#include <gtest/gtest.h>

#include <bit>

#include "base/ServiceLog.h"
#include "hwtest/CycleTest.h"
#include "hwtest/RelayCycleDrive.h"
#include "links/FixedDeviceList.h"
#include "links/HardwarePoller.h"
#include "sim/SimulatedBoard.h"
#include "test/links/LinkTestSupport.h"
#include "test/links/NotifyRecorder.h"

using namespace std::chrono_literals;

namespace {

// Short periods: the drive only sees "a period ended", whatever its length.
constexpr int64_t kPeriodMs = 150;

uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

struct CardRig {
    CServiceLog log;
    CRecorder ui;
    std::unique_ptr<CSimulatedBoard> card;
    std::unique_ptr<CHardwarePoller> poller;
    std::unique_ptr<CCycleTest> test;

    CardRig()
    {
        log.SetMinorEnabled(true);
        log.SetDisplaySink(&ui);
        std::string error;
        card = CSimulatedBoard::Start({.kind = BoardKind::Relay}, error);
        EXPECT_TRUE(card) << error;
        DeviceLists lists;
        lists.com.push_back({"Relay card (sim)", card->DevicePath()});
        poller = std::make_unique<CHardwarePoller>(&ui, log, std::make_unique<CFixedDeviceList>(lists));
        test = std::make_unique<CCycleTest>(poller->Device(), &ui, log);
        poller->SetTickTask([this] { test->Tick(); });
        poller->Start();
        // Identified, its clock set and its start-up records read: running.
        EXPECT_TRUE(WaitUntil([&] {
            return poller->Device().Identified() && poller->Device().GetRunState() == RUN_STATE_RUNNING &&
                   !poller->Device().AnyWritePending();
        }, 5000ms));
    }
    ~CardRig()
    {
        poller->Stop();
        card->Stop();
    }
    CDevice& Device() { return poller->Device(); }
    // The payloads of one command the card received, in order.
    std::vector<uint32_t> Received(uint8_t command) const
    {
        std::vector<uint32_t> out;
        for (const TraceEntry& e : card->Trace())
            if (!e.tx && e.bytes.size() >= kFrameHeaderSize + 4 && e.bytes[0] == command)
                out.push_back(U32At(e.bytes, kFrameHeaderSize));
        return out;
    }
    std::vector<uint32_t> Relays() const { return Received(CMD_SET_RELAYS); }
    std::vector<uint32_t> TestModes() const { return Received(CMD_SET_TEST_MODE); }
    bool TestEnded(CycleTestEndCode how) const { return ui.Has(DEVICE_NOTIFY_CYCLE_TEST_ENDED, how); }
};

CycleTestPlan RelayPlan(int32_t order, int64_t durationMs = 600'000)
{
    return {CycleTestKind::Relay, durationMs, kPeriodMs, order};
}

TEST(RelayCycleDrive, EachOrderChangesTheRelaysOfTheCard)
{
    const struct {
        int32_t order;
        const char* name;
    } orders[] = {{RELAY_ORDER_SEQUENTIAL, "Sequential"}, {RELAY_ORDER_RANDOM, "Random"}, {RELAY_ORDER_ALL_AT_ONCE, "All At Once"}};
    for (const auto& o : orders) {
        SCOPED_TRACE(o.name);
        CardRig rig;
        ASSERT_FALSE(rig.test->Start(RelayPlan(o.order)));
        ASSERT_TRUE(WaitUntil([&] { return rig.Relays().size() >= 10; }, 10000ms));
        // The card follows: its status reports the relays last set.
        ASSERT_TRUE(WaitUntil([&] { return rig.Device().Read(&DeviceImage::relayStatus).m_relayStates != 0; }));
        ASSERT_TRUE(rig.test->Stop(CYCLE_TEST_CANCELED));
        ASSERT_TRUE(WaitUntil([&] { return rig.test->Released(); }, 5000ms));

        EXPECT_EQ(rig.TestModes(), (std::vector<uint32_t>{TEST_MODE_RELAYS, TEST_MODE_NONE}));
        EXPECT_EQ(rig.Device().GetTestState(), TEST_MODE_NONE);
        const std::vector<uint32_t> relays = rig.Relays();
        for (std::size_t i = 0; i < relays.size(); ++i) {
            SCOPED_TRACE("change " + std::to_string(i));
            switch (o.order) {
            case RELAY_ORDER_SEQUENTIAL: EXPECT_EQ(relays[i], 1u << (i % 8)); break;
            case RELAY_ORDER_RANDOM:
                EXPECT_EQ(std::popcount(relays[i]), 1);
                EXPECT_LT(relays[i], 0x100u);
                if (i > 0) {
                    EXPECT_NE(relays[i], relays[i - 1]) << "every change changes something";
                }
                break;
            case RELAY_ORDER_ALL_AT_ONCE: EXPECT_EQ(relays[i], i % 2 == 0 ? 0xFFu : 0x00u); break;
            }
        }
        // Every change is in the log at the detail level.
        char line[64];
        std::snprintf(line, sizeof line, "Minor - Relay cycle test: relays set to 0x%02X", relays.back());
        EXPECT_GE(rig.ui.LinesContaining(line), 1u) << line;
        EXPECT_EQ(rig.ui.LinesContaining("Minor - Relay cycle test: relays set to "), relays.size());
    }
}

TEST(RelayCycleDrive, TheEndOfTheTestTakesTheCardOutOfTheTestMode)
{
    CardRig rig;
    ASSERT_FALSE(rig.test->Start(RelayPlan(RELAY_ORDER_SEQUENTIAL, 1500)));
    ASSERT_TRUE(WaitUntil([&] { return rig.TestEnded(CYCLE_TEST_FINISHED); }, 5000ms));
    ASSERT_TRUE(rig.test->WaitUntilReleased(3000ms));
    EXPECT_EQ(rig.TestModes(), (std::vector<uint32_t>{TEST_MODE_RELAYS, TEST_MODE_NONE}));
    EXPECT_GE(rig.Relays().size(), 3u) << "about ten periods of 150 ms in 1.5 s";
    EXPECT_EQ(rig.ui.LinesContaining("Relay cycle test: relay card out of the relay test mode"), 1u);
    // The card drives its relays itself again.
    EXPECT_TRUE(WaitUntil([&] { return rig.Device().Read(&DeviceImage::relayStatus).m_relayStates == 0; }));
}

TEST(RelayCycleDrive, AChangeTheCardHasNotTakenIsNeverOverwritten)
{
    // The drive ticked by hand, so two periods end before the card has taken the first change,
    // as on a link slower than the change period.
    CardRig rig;
    CRelayCycleDrive drive(rig.Device(), rig.log, RELAY_ORDER_SEQUENTIAL);
    auto tickUntil = [&](CRelayCycleDrive::State state) {
        return WaitUntil([&] {
            drive.Tick(std::chrono::steady_clock::now(), false);
            return drive.GetState() == state;
        }, 5000ms);
    };
    ASSERT_TRUE(tickUntil(CRelayCycleDrive::State::Holding));
    ASSERT_TRUE(WaitUntil([&] { return !rig.Device().IsRelaysPending(); }));
    const auto now = std::chrono::steady_clock::now();
    drive.Tick(now, true);
    drive.Tick(now, true);
    drive.Release(now);
    ASSERT_TRUE(tickUntil(CRelayCycleDrive::State::Released));

    // Every change logged reached the card, the last one as the drive last set it.
    const std::vector<uint32_t> relays = rig.Relays();
    ASSERT_FALSE(relays.empty());
    EXPECT_EQ(rig.ui.LinesContaining("Minor - Relay cycle test: relays set to "), relays.size());
    EXPECT_EQ(relays.back(), drive.Relays());
    EXPECT_EQ(rig.TestModes(), (std::vector<uint32_t>{TEST_MODE_RELAYS, TEST_MODE_NONE}));
}

TEST(RelayCycleDrive, ALostConnectionIsLoggedTheTimingGoesOnAndDrivingResumes)
{
    CardRig rig;
    ASSERT_FALSE(rig.test->Start(RelayPlan(RELAY_ORDER_SEQUENTIAL)));
    ASSERT_TRUE(WaitUntil([&] { return rig.Relays().size() >= 3; }, 5000ms));

    // The card stops answering for one exchange: the link reports contact lost and CDevice starts over.
    std::string error;
    rig.card->AddFault(*ParseFaultSpec("no-answer@nth=" + std::to_string(rig.card->ExchangeCount() + 2),
                                       BoardKind::Relay, error));
    ASSERT_TRUE(WaitUntil([&] { return rig.ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST); }, 5000ms));
    ASSERT_TRUE(WaitUntil([&] {
        return rig.ui.LinesContaining("Relay cycle test: connection to the relay card lost; the test goes on") == 1;
    }));
    EXPECT_TRUE(rig.test->Running());
    const std::size_t before = rig.Relays().size();

    ASSERT_TRUE(WaitUntil([&] { return rig.TestModes().size() >= 2; }, 5000ms)) << "the test mode is asked for again";
    ASSERT_TRUE(WaitUntil([&] { return rig.Relays().size() >= before + 3; }, 5000ms)) << "and the relays change again";
    EXPECT_EQ(rig.ui.LinesContaining("Relay cycle test: relay card back, driving its relays again"), 1u);
    EXPECT_TRUE(rig.test->Running());
    EXPECT_FALSE(rig.TestEnded(CYCLE_TEST_ABORTED) || rig.TestEnded(CYCLE_TEST_CANCELED));
    // The order carried on where it stood; a change raised as the connection went is lost with it.
    const std::vector<uint32_t> relays = rig.Relays();
    int skips = 0;
    for (std::size_t i = 1; i < relays.size(); ++i) {
        EXPECT_EQ(std::popcount(relays[i]), 1) << i;
        const uint32_t next = relays[i - 1] == 0x80 ? 0x01 : relays[i - 1] << 1;
        skips += relays[i] != next;
    }
    EXPECT_LE(skips, 1);

    rig.test->Stop(CYCLE_TEST_CANCELED);
    ASSERT_TRUE(rig.test->WaitUntilReleased(3000ms));
    EXPECT_EQ(rig.TestModes().back(), uint32_t{TEST_MODE_NONE});
}

TEST(RelayCycleDrive, OtherKindsAndOtherBoardsAreTimedOnly)
{
    {
        CardRig rig;
        ASSERT_FALSE(rig.test->Start({CycleTestKind::Main, 600'000, 0, 0}));
        std::this_thread::sleep_for(600ms);
        EXPECT_TRUE(rig.TestModes().empty());
        EXPECT_TRUE(rig.Relays().empty());
        rig.test->Stop(CYCLE_TEST_CANCELED);
        EXPECT_TRUE(rig.test->Released());
    }
    // No relay card: nothing is raised, and that is said once.
    CServiceLog log;
    CRecorder ui;
    log.SetDisplaySink(&ui);
    CDevice device;
    CRelayCycleDrive drive(device, log, RELAY_ORDER_SEQUENTIAL);
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        drive.Tick(now + std::chrono::seconds(i), true);
    EXPECT_EQ(drive.GetState(), CRelayCycleDrive::State::WaitingForCard);
    EXPECT_FALSE(device.IsPending(CMD_SET_TEST_MODE));
    EXPECT_FALSE(device.IsRelaysPending());
    EXPECT_EQ(ui.LinesContaining("Relay cycle test: no relay card connected"), 1u);
    drive.Release(now);
    EXPECT_EQ(drive.GetState(), CRelayCycleDrive::State::Released);
}

} // namespace
