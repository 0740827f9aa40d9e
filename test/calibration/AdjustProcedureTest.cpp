// The fresh-air and gas adjustment against the simulated main board (HID seam) and sensor card
// (pseudo-terminal): which channels take part, the exact CALIBRATION_COMMAND bytes each action
// puts on the wire, how every adjustment ends as the board reports it (texts, blink, checks),
// the auto-calibration entry, and the ways out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "calibration/AdjustProcedure.h"
#include "calibration/CalibrationChannels.h"
#include "calibration/CalibrationRows.h"
#include "test/calibration/CalibrationRig.h"

using namespace std::chrono_literals;

namespace {

// The main board's channels by name (sim/BoardContent.cpp).
enum MainChannel { k1A = 0, k1B = 1, k1C = 2, k1D = 3, k2A = 4, k3A = 8, k4A = 12, k4C = 14, k4D = 15, k5A = 16 };

// A std::vector<bool> has no contiguous storage for a span.
struct Selection {
    std::array<bool, kMaxChannels> flags{};
    int count;
    Selection(int n, bool value = true) : count(n) { std::fill_n(flags.begin(), n, value); }
    std::span<const bool> Span() const { return {flags.data(), static_cast<std::size_t>(count)}; }
};

// The command as the wire carries it, written out field by field.
std::vector<uint8_t> Expected(uint32_t operation, uint32_t parameter, std::initializer_list<int> marked,
                              std::initializer_list<std::pair<int, int32_t>> values = {})
{
    std::vector<uint8_t> bytes(172, 0);
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, operation);
    put32(4, parameter);
    for (auto [channel, value] : values)
        put32(12 + 4 * static_cast<std::size_t>(channel), static_cast<uint32_t>(value));
    for (int channel : marked)
        bytes[140 + static_cast<std::size_t>(channel)] = 1;
    return bytes;
}

std::vector<uint8_t> Bytes(const CALIBRATION_COMMAND& c)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&c);
    return {p, p + sizeof c};
}

std::initializer_list<int> kAllMain = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                       16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Ticks the procedure as its dialog would, quicker than 100 ms so the tests stay short (the
// procedure counts ticks, the board keeps its own time), until `done` or the time is up.
bool TickUntil(CAdjustProcedure& p, const std::function<bool()>& done, std::chrono::milliseconds timeout = 8000ms)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        p.Tick();
        std::this_thread::sleep_for(15ms);
    }
    return true;
}

void WaitSent(CCalibrationRig& rig) { EXPECT_TRUE(CCalibrationRig::Wait([&] { return rig.Settled(); })); }

TEST(AdjustProcedure, OpeningShowsTheRowsAndTakesEveryChannelOutOfAnyProcedure)
{
    for (AdjustKind kind : {AdjustKind::FreshAir, AdjustKind::Gas}) {
        SCOPED_TRACE(kind == AdjustKind::FreshAir ? "fresh air" : "gas");
        CCalibrationRig rig(BoardKind::Main);
        Selection selection(32);
        selection.flags[k1C] = false; // left out of the calibration channel selection
        CAdjustProcedure p(rig.Device(), kind, selection.Span());
        p.Open();
        WaitSent(rig);
        const auto received = rig.Received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(Bytes(received[0]), Expected(1, 0, kAllMain));

        ASSERT_EQ(p.RowCount(), 32);
        struct Row {
            int channel;
            const char* name;
            const char* gas;
            bool takesPart;
            const char* status;
            const char* calibrated; // the stored ADC zero or span, for a direct head
        };
        const bool air = kind == AdjustKind::FreshAir;
        const Row rows[] = {
            {k1A, "1A", "RWGB: Methane 100.0 %LEL", true, "", air ? "6500" : "22500"},
            {k1C, "1C", "PreAmp: Hydrogen Sulfide 50.0 ppm", false, "", air ? "6500" : "22500"},
            {k1D, "1D", "Oxygen: Oxygen 25.0 %Vol", true, "", air ? "19000" : "6500"},
            {k2A, "2A", "4-20: Ammonia 100 ppm", true, "", ""},
            {k3A, "3A", "PreAmp:  0.0 ", false, "Not Installed", air ? "65535" : "65535"},
            {k4A, "4A", "M2A: Carbon Dioxide 5.000 %Vol", false, "", ""}, // a Modbus head
            {k4C, "4C", "RWGB: Methane 100.0 %LEL", true, "Offline", air ? "6500" : "22500"},
            {k4D, "4D", "PreAmp:  0.0 ", false, "Not Used", "65535"},
            {k5A, "5A", "PreAmp:  0.0 ", false, "Not Installed", "65535"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const AdjustRow& r = p.Row(row.channel);
            EXPECT_EQ(r.channel, row.name);
            EXPECT_EQ(r.gas, row.gas);
            EXPECT_EQ(r.takesPart, row.takesPart);
            EXPECT_EQ(r.status, row.status);
            EXPECT_EQ(r.calibrated, row.calibrated);
            EXPECT_FALSE(r.checked);
        }
        // Gas: the auto-calibration value of the rows that take part with a direct head.
        EXPECT_EQ(p.Row(k1A).autocal, air ? "" : "50.0 %LEL");
        EXPECT_EQ(p.Row(k1D).autocal, air ? "" : "0.0 %Vol");
        EXPECT_EQ(p.Row(k2A).autocal, "");
        EXPECT_EQ(p.SelectAllText(), "Select\r\nAll");
        EXPECT_FALSE(p.Busy());
    }
}

TEST(AdjustProcedure, TakesPartOnlyInUseDirectAndSelected)
{
    CHANNEL_SETTINGS s{};
    struct Row {
        uint32_t type;
        uint8_t state, head;
        bool selected;
        AdjustParticipation expected;
    };
    const Row rows[] = {
        {DEVICE_TYPE_MAIN, 2, 0, true, AdjustParticipation::TakesPart},
        {DEVICE_TYPE_MAIN, 1, 3, true, AdjustParticipation::TakesPart},
        {DEVICE_TYPE_MAIN, 0, 0, true, AdjustParticipation::NotInUse},
        {DEVICE_TYPE_MAIN, 3, 0, true, AdjustParticipation::NotInUse},
        {DEVICE_TYPE_MAIN, 2, 4, true, AdjustParticipation::ModbusHead},
        {DEVICE_TYPE_MAIN, 1, 6, true, AdjustParticipation::ModbusHead},
        {DEVICE_TYPE_MAIN, 2, 1, false, AdjustParticipation::NotSelected},
        {DEVICE_TYPE_SENSOR, 2, 2, true, AdjustParticipation::TakesPart},
        {DEVICE_TYPE_SENSOR, 2, 2, false, AdjustParticipation::NotSelected},
    };
    for (const Row& row : rows) {
        s.s_channelState = row.state;
        s.s_sensorHead = row.head;
        EXPECT_EQ(AdjustParticipationOf(row.type, s, row.selected), row.expected)
            << row.type << " state " << int(row.state) << " head " << int(row.head) << " selected " << row.selected;
    }

    // "None" in the channel selection: no row can be checked, nothing goes out but the opening.
    CCalibrationRig rig(BoardKind::Sensor);
    CCalibrationChannels channels;
    std::fill(channels.Sensor().begin(), channels.Sensor().end(), false);
    CAdjustProcedure p(rig.Device(), AdjustKind::FreshAir, channels.For(DEVICE_TYPE_SENSOR));
    p.Open();
    for (int i = 0; i < p.RowCount(); ++i) {
        EXPECT_FALSE(p.Row(i).takesPart);
        EXPECT_FALSE(p.Toggle(i));
        EXPECT_FALSE(p.Row(i).checked);
    }
    p.SelectAll();
    EXPECT_EQ(p.CheckedCount(), 0);
    EXPECT_EQ(p.Start(), "Select one or more channels to fresh air adjust");
    WaitSent(rig);
    ASSERT_EQ(rig.Received().size(), 1u);
    EXPECT_EQ(Bytes(rig.Received()[0]), Expected(1, 0, {0, 1, 2, 3}));
}

// The exact commands of a session, as the board received them on the wire, on both boards.
TEST(AdjustProcedure, EveryActionPutsItsOperationOnTheWire)
{
    struct Case {
        BoardKind board;
        AdjustKind kind;
        std::initializer_list<int> all;
        std::initializer_list<int> takingPart;
        int first, second;
    };
    const Case cases[] = {
        {BoardKind::Main, AdjustKind::FreshAir, kAllMain, {0, 1, 2, 3, 4, 5, 6, 7, 13, 14, 20, 21, 22}, k1A, k1D},
        {BoardKind::Main, AdjustKind::Gas, kAllMain, {0, 1, 2, 3, 4, 5, 6, 7, 13, 14, 20, 21, 22}, k1A, k1D},
        {BoardKind::Sensor, AdjustKind::FreshAir, {0, 1, 2, 3}, {0, 1, 2, 3}, 1, 3},
        {BoardKind::Sensor, AdjustKind::Gas, {0, 1, 2, 3}, {0, 1, 2, 3}, 0, 2},
    };
    for (const Case& c : cases) {
        const bool air = c.kind == AdjustKind::FreshAir;
        SCOPED_TRACE(std::string(c.board == BoardKind::Main ? "main " : "sensor ") + (air ? "fresh air" : "gas"));
        CCalibrationRig rig(c.board, 60s); // nothing finishes while the test looks
        const int n = static_cast<int>(c.all.size());
        Selection selection(n);
        CAdjustProcedure p(rig.Device(), c.kind, selection.Span());
        p.Open();
        const uint32_t select = air ? 2 : 4;
        EXPECT_TRUE(p.Toggle(c.first));                      // checked: select
        EXPECT_TRUE(p.Toggle(c.first));                      // unchecked: leave
        p.SelectAll();                                       // none checked: select all
        EXPECT_EQ(p.SelectAllText(), "Deselect\r\nAll");
        p.SelectAll();                                       // some checked: leave all
        EXPECT_EQ(p.SelectAllText(), "Select\r\nAll");
        EXPECT_TRUE(p.Toggle(c.first));
        EXPECT_TRUE(p.Toggle(c.second));
        EXPECT_EQ(p.Start(), std::nullopt);
        EXPECT_TRUE(p.Busy());
        p.Close();
        p.Close(); // once only
        WaitSent(rig);

        const auto autocal = [&](int channel) { return rig.Device().ReadChannelCalibration(channel).s_calibratedAutoCal; };
        const std::vector<std::vector<uint8_t>> expected = {
            Expected(1, 0, c.all),
            Expected(select, 0, {c.first}),
            Expected(1, 0, {c.first}),
            Expected(select, 0, c.takingPart),
            Expected(1, 0, c.takingPart),
            Expected(select, 0, {c.first}),
            Expected(select, 0, {c.second}),
            air ? Expected(3, 2000, {c.first, c.second})
                : Expected(5, 2000, {c.first, c.second}, {{c.first, autocal(c.first)}, {c.second, autocal(c.second)}}),
            air ? Expected(1, 0, {c.first, c.second}) : Expected(6, 60000, {}),
        };
        // What the simulated board recorded is what went over the wire.
        const auto wire = rig.Payloads(CMD_CALIBRATE);
        const auto received = rig.Received();
        ASSERT_EQ(wire.size(), expected.size());
        ASSERT_EQ(received.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(wire[i], expected[i]);
            EXPECT_EQ(Bytes(received[i]), expected[i]);
        }
        if (c.kind == AdjustKind::Gas) {
            EXPECT_NE(autocal(c.first), 0) << "the values are the board's own";
        }
    }
}

// Two checks in quick succession: both operations reach the board, in order, though the second
// was raised before the first went out.
TEST(AdjustProcedure, QuickChecksAllReachTheBoard)
{
    CCalibrationRig rig(BoardKind::Main, 60s);
    Selection selection(32);
    CAdjustProcedure p(rig.Device(), AdjustKind::Gas, selection.Span());
    p.Open();
    p.Toggle(k1A);
    p.Toggle(k1B);
    p.Toggle(k1A);
    WaitSent(rig);
    const auto wire = rig.Payloads(CMD_CALIBRATE);
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire[1], Expected(4, 0, {k1A}));
    EXPECT_EQ(wire[2], Expected(4, 0, {k1B}));
    EXPECT_EQ(wire[3], Expected(1, 0, {k1A}));
}

// How adjustments end as the board reports them: the row's texts while it runs and after, the
// blink of a failure, which rows stay checked, and what the board stores on a pass.
TEST(AdjustProcedure, AdjustmentsEndAsTheBoardReports)
{
    struct Case {
        const char* what;
        BoardKind board;
        AdjustKind kind;
        int channel;
        uint8_t result;
        const char* waiting;              // the status while the board waits for air or gas
        std::set<std::string> adjusting;  // the statuses seen while it adjusts
        std::set<std::string> finished;   // the statuses seen after it finished, over two seconds
        bool checkedAfter;
    };
    const Case cases[] = {
        {"main board, fresh air passes", BoardKind::Main, AdjustKind::FreshAir, k1A, 0, "Apply zero air if needed",
         {"Adjusting Fresh Air"}, {"Passed"}, false},
        {"main board, gas fails with code 2", BoardKind::Main, AdjustKind::Gas, k1B, 2, "Apply Gas",
         {"Adjusting Gas"}, {"Apply Gas", "Sensor too weak"}, true},
        {"main board, 4-20 mA head, gas fails", BoardKind::Main, AdjustKind::Gas, k2A, 5, "Calibrate at head",
         {"Calibrate at head"}, {""}, false},
        {"main board, 4-20 mA head, fresh air passes", BoardKind::Main, AdjustKind::FreshAir, k2A, 0,
         "Calibrate at head", {"Calibrate at head"}, {""}, false},
        {"sensor card, fresh air fails with code 15", BoardKind::Sensor, AdjustKind::FreshAir, 1, 15,
         "Apply zero air if needed", {"Adjusting Fresh Air"}, {"Apply zero air if needed", "Sensor Not Stable"}, true},
        {"sensor card, gas passes", BoardKind::Sensor, AdjustKind::Gas, 3, 0, "Apply Gas", {"Adjusting Gas"},
         {"Passed"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCalibrationRig rig(c.board, 900ms);
        rig.Board().Edit([&](CBoardModel& m) { m.Calibration().SetResult(c.channel, c.result); });
        const CHANNEL_CALIBRATION before = rig.Device().ReadChannelCalibration(c.channel);
        Selection selection(c.board == BoardKind::Main ? 32 : 4);
        CAdjustProcedure p(rig.Device(), c.kind, selection.Span());
        p.Open();
        ASSERT_TRUE(p.Toggle(c.channel));
        ASSERT_TRUE(TickUntil(p, [&] { return p.Step(c.channel) == WaitingStep(c.kind); }));
        EXPECT_EQ(p.Row(c.channel).status, c.waiting);
        EXPECT_EQ(p.Row(c.channel).reading.empty(), false);

        ASSERT_EQ(p.Start(), std::nullopt);
        EXPECT_TRUE(p.Busy());
        std::set<std::string> adjusting;
        ASSERT_TRUE(TickUntil(p, [&] {
            if (IsRunningStep(c.kind, p.Step(c.channel)) && p.Step(c.channel) != WaitingStep(c.kind))
                adjusting.insert(p.Row(c.channel).status);
            return p.Finished(c.channel);
        }));
        EXPECT_EQ(adjusting, c.adjusting);
        EXPECT_EQ(p.Result(c.channel), c.result);
        EXPECT_EQ(p.SteadyStatus(c.channel), IsDirectHead(rig.Device().ReadChannelSettings(c.channel).s_sensorHead)
                                                 ? AdjustResultText(c.result)
                                                 : std::string_view(""));

        // Three seconds of ticks: a failure alternates once a second (every ten ticks).
        std::set<std::string> finished;
        std::vector<std::string> sequence;
        for (int tick = 0; tick < 30; ++tick) {
            p.Tick();
            finished.insert(p.Row(c.channel).status);
            sequence.push_back(p.Row(c.channel).status);
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(finished, c.finished);
        if (c.finished.size() == 2) {
            // Where the window starts in the blink depends on how many ticks came before, so
            // only the runs between two changes are whole: each lasts exactly ten ticks.
            std::vector<std::size_t> changesAt;
            for (std::size_t i = 1; i < sequence.size(); ++i)
                if (sequence[i] != sequence[i - 1])
                    changesAt.push_back(i);
            ASSERT_GE(changesAt.size(), 2u) << ::testing::PrintToString(sequence);
            for (std::size_t i = 1; i < changesAt.size(); ++i)
                EXPECT_EQ(changesAt[i] - changesAt[i - 1], 10u) << ::testing::PrintToString(sequence);
        }
        EXPECT_EQ(p.Row(c.channel).checked, c.checkedAfter);
        EXPECT_EQ(p.SelectAllText(), c.checkedAfter ? "Deselect\r\nAll" : "Select\r\nAll");
        EXPECT_FALSE(p.Busy()) << "nothing runs any more";

        // A pass of a direct head stores the new zero or span, which the row shows once read.
        const bool stored = c.result == 0 && IsDirectHead(rig.Device().ReadChannelSettings(c.channel).s_sensorHead);
        if (stored) {
            const bool air = c.kind == AdjustKind::FreshAir;
            const uint16_t old = air ? before.s_calibratedAdcZero : before.s_calibratedAdcSpan;
            // No ticks meanwhile: this test's quick ticks ask for the diagnostics record so often
            // that, on a busy machine, the board's channel records would wait behind it.
            ASSERT_TRUE(CCalibrationRig::Wait([&] {
                const CHANNEL_CALIBRATION now = rig.Device().ReadChannelCalibration(c.channel);
                return (air ? now.s_calibratedAdcZero : now.s_calibratedAdcSpan) != old;
            }, 8000ms));
            const CHANNEL_CALIBRATION now = rig.Device().ReadChannelCalibration(c.channel);
            EXPECT_EQ(air ? now.s_freshAirCalibrated : now.s_calibratedGasCalibrated, 1);
            p.Tick(); // one look at the image, which holds the stored value (a timed loop may not tick at all)
            EXPECT_EQ(p.Row(c.channel).calibrated,
                      std::to_string(air ? now.s_calibratedAdcZero : now.s_calibratedAdcSpan));
        } else {
            TickUntil(p, [&] { return false; }, 300ms);
            const CHANNEL_CALIBRATION now = rig.Device().ReadChannelCalibration(c.channel);
            EXPECT_EQ(now.s_calibratedAdcZero, before.s_calibratedAdcZero);
            EXPECT_EQ(now.s_calibratedAdcSpan, before.s_calibratedAdcSpan);
        }
    }
}

TEST(AdjustProcedure, AutocalEntry)
{
    CCalibrationRig rig(BoardKind::Main, 60s);
    // 1A shows 50000 with format "xx.x", 1B the same value with "xxx".
    rig.ChangeCalibration(k1B, [](CHANNEL_CALIBRATION& c) { c.s_calibratedAutoCal = 50000; });
    Selection selection(32);
    CAdjustProcedure p(rig.Device(), AdjustKind::Gas, selection.Span());
    p.Open();
    EXPECT_EQ(p.Row(k1A).autocal, "50.0 %LEL");
    EXPECT_EQ(p.Row(k1B).autocal, "50 ppm");

    ASSERT_FALSE(p.AutocalText().Ok());
    EXPECT_EQ(p.AutocalText().Error().Text(), "Please select a channel.");
    p.Toggle(k1A);
    ASSERT_TRUE(p.AutocalText().Ok());
    EXPECT_EQ(*p.AutocalText(), "50.0");
    p.Toggle(k1B);
    ASSERT_FALSE(p.AutocalText().Ok());
    EXPECT_EQ(p.AutocalText().Error().Text(), "Please select one channel.");

    // An entry that is no value is refused with a message and changes nothing.
    for (const char* bad : {"", "abc", "1.2345", "--5", "12 ppm"}) {
        EXPECT_EQ(p.SetAutocal(bad), "Enter a valid calibrated Auto Cal.") << bad;
        EXPECT_EQ(p.Row(k1A).autocal, "50.0 %LEL");
    }
    p.Toggle(k2A); // a 4-20 mA head keeps its value
    ASSERT_EQ(p.SetAutocal("42.6"), std::nullopt);
    EXPECT_EQ(p.Row(k1A).autocal, "42.6 %LEL");
    EXPECT_EQ(p.Row(k1B).autocal, "43 ppm");
    ASSERT_FALSE(p.AutocalText().Ok()) << "42.6 and 43: still different texts";

    p.Start();
    WaitSent(rig);
    const auto wire = rig.Payloads(CMD_CALIBRATE);
    const int32_t autocal2A = rig.Device().ReadChannelCalibration(k2A).s_calibratedAutoCal;
    EXPECT_EQ(wire.back(), Expected(5, 2000, {k1A, k1B, k2A}, {{k1A, 42600}, {k1B, 42600}, {k2A, autocal2A}}));
}

// A board quicker than the start-up delay is never seen adjusting: the channel waited for gas
// when it was started, so its finished step still ends it (else olvane-cli waits for ever).
TEST(AdjustProcedure, AnAdjustmentOverWithinTheStartUpDelayStillFinishes)
{
    for (AdjustKind kind : {AdjustKind::FreshAir, AdjustKind::Gas}) {
        SCOPED_TRACE(kind == AdjustKind::Gas ? "gas" : "fresh air");
        CCalibrationRig rig(BoardKind::Sensor, 50ms);
        Selection selection(4);
        CAdjustProcedure p(rig.Device(), kind, selection.Span());
        p.Open();
        p.Toggle(2);
        ASSERT_TRUE(TickUntil(p, [&] { return p.Step(2) == WaitingStep(kind); }));
        ASSERT_EQ(p.Start(), std::nullopt);
        // The dialog's own pace, so the five quiet ticks outlast the board's adjustment.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!p.Finished(2) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(CAdjustProcedure::kTick);
            p.Tick();
        }
        EXPECT_TRUE(p.Finished(2));
        EXPECT_EQ(p.Result(2), 0);
        EXPECT_FALSE(p.Row(2).checked) << "a pass leaves the row";
    }
}

// Closing the fresh-air adjustment takes the channels it put into the procedure out again,
// checked or not; the gas adjustment ends its session.
TEST(AdjustProcedure, ClosingLeavesNoChannelInTheProcedure)
{
    CCalibrationRig rig(BoardKind::Sensor, 300ms);
    Selection selection(4);
    {
        CAdjustProcedure p(rig.Device(), AdjustKind::FreshAir, selection.Span());
        p.Open();
        p.Toggle(0);
        p.Toggle(2);
        p.Toggle(3);
        p.Toggle(3);
        ASSERT_TRUE(TickUntil(p, [&] { return p.Step(0) == 2 && p.Step(2) == 2; }));
        p.Close();
        WaitSent(rig);
        EXPECT_EQ(rig.Payloads(CMD_CALIBRATE).back(), Expected(1, 0, {0, 2}));
        rig.Board().Inspect([](const CBoardModel& m) {
            EXPECT_EQ(m.LiveChannelStatus(0, CBoardModel::Clock::now()).m_calibrationState, 1);
            EXPECT_EQ(m.LiveChannelStatus(2, CBoardModel::Clock::now()).m_calibrationState, 1);
        });
    }
    {
        // A passed row is unchecked, but still at the board's finished step: it leaves too.
        CAdjustProcedure p(rig.Device(), AdjustKind::FreshAir, selection.Span());
        p.Open();
        p.Toggle(1);
        ASSERT_TRUE(TickUntil(p, [&] { return p.Step(1) == 2; }));
        p.Start();
        ASSERT_TRUE(TickUntil(p, [&] { return !p.Row(1).checked; }));
        p.Close();
        WaitSent(rig);
        EXPECT_EQ(rig.Payloads(CMD_CALIBRATE).back(), Expected(1, 0, {1}));
    }
    {
        CAdjustProcedure p(rig.Device(), AdjustKind::Gas, selection.Span());
        p.Open();
        p.Toggle(1);
        ASSERT_TRUE(TickUntil(p, [&] { return p.Step(1) == 6; }));
        p.Close();
        WaitSent(rig);
        EXPECT_EQ(rig.Payloads(CMD_CALIBRATE).back(), Expected(6, 60000, {}));
        rig.Board().Inspect([](const CBoardModel& m) {
            EXPECT_EQ(m.LiveChannelStatus(1, CBoardModel::Clock::now()).m_calibrationState, 1);
        });
    }
}

} // namespace
