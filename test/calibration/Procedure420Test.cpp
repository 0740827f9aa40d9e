// The 4-20 mA input and output calibration against the simulated main board (HID seam) and
// sensor card (pseudo-terminal): which rows are in use and what they say, taking input points,
// driving outputs with operation 8, and saving only what the technician adjusted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calibration/Input420Procedure.h"
#include "calibration/Output420Procedure.h"
#include "test/calibration/CalibrationRig.h"

using namespace std::chrono_literals;

namespace {

// Indices into the main board's 32 channels at four per card: 2A is 4, 4C is 14, 5A is 16.
enum MainChannel { k1A = 0, k1B = 1, k2A = 4, k3A = 8, k4C = 14, k4D = 15, k5A = 16 };

// Builds the exact bytes of an operation-8 command: each listed channel is marked and given its
// PWM, and the value-initialised record leaves every other byte zero so it can be compared with a
// payload byte for byte. Drive({}) is the command that drives no output at all.
std::vector<uint8_t> Drive(std::initializer_list<std::pair<int, int32_t>> driven)
{
    CALIBRATION_COMMAND c{};
    c.m_operation = 8;
    for (auto [channel, pwm] : driven) {
        c.m_channels[channel] = 1;
        c.m_values[channel] = pwm;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(&c);
    return {p, p + sizeof c};
}

// Only the first size bytes are compared: 16 cover a sensor card's four entries of four bytes
// each, 128 the main board's 32.
std::vector<uint8_t> RecordBytesOf(const CALIBRATION_420& record, std::size_t size)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + size};
}

// Waits, up to Wait's default five seconds, until the rig has no read pending and nothing waiting
// to go out, so the board's trace holds every command sent.
void WaitSent(CCalibrationRig& rig) { EXPECT_TRUE(CCalibrationRig::Wait([&] { return rig.Settled(); })); }

// Reads the board model's own status at the present clock, which is what the board would report
// next, not what the PC last read.
CHANNEL_STATUS Live(CCalibrationRig& rig, int channel)
{
    CHANNEL_STATUS status{};
    rig.Board().Inspect([&](const CBoardModel& m) { status = m.LiveChannelStatus(channel, CBoardModel::Clock::now()); });
    return status;
}

// The simulated main board's layout gives each row a case: 1A an RWGB head, 2A a 4-20 mA
// transmitter, 3A a relay card's slot, 4C offline, 4D not used, 5A an empty slot.
TEST(Procedure420, RowsInUseAndTheirStatusOnTheMainBoard)
{
    CCalibrationRig rig(BoardKind::Main);
    CInput420Procedure input(rig.Device());
    input.Open();
    COutput420Procedure output(rig.Device());
    output.Open();
    struct Row {
        int channel;
        bool inputInUse;
        const char* inputStatus;
        bool outputInUse;
        const char* outputStatus;
    };
    const Row rows[] = {
        {k1A, false, "Online", true, "Online"},     // an RWGB head has no 4-20 mA input
        {k2A, true, "Online", true, "Online"},      // a 4-20 mA transmitter
        {k3A, false, "Not Installed", false, "No 4-20 Outpout"}, // a relay card's slot
        {k4C, false, "Offline", true, "Offline"},
        {k4D, false, "Not Used", true, "Not Used"},
        {k5A, false, "Not Installed", false, "No 4-20 Outpout"}, // an empty slot
    };
    // Toggle returns whether the row is now checked, which is its in-use flag, since a row not in
    // use refuses the check. Each row is toggled once, so afterwards 2A is checked in the input
    // list and 1A, 4C and 4D in the output list, which the status checks below rely on.
    for (const Row& row : rows) {
        SCOPED_TRACE(input.Row(row.channel).channel);
        EXPECT_EQ(input.Row(row.channel).inUse, row.inputInUse);
        EXPECT_EQ(input.Row(row.channel).status, row.inputStatus);
        EXPECT_EQ(input.Toggle(row.channel), row.inputInUse);
        EXPECT_EQ(output.Row(row.channel).inUse, row.outputInUse);
        EXPECT_EQ(output.Row(row.channel).status, row.outputStatus);
        EXPECT_EQ(output.Toggle(row.channel), row.outputInUse);
    }
    EXPECT_EQ(input.Row(k2A).status, "Supply 4 mA");
    input.SetPoint(Point420::At20mA);
    EXPECT_EQ(input.Row(k2A).status, "Supply 20 mA");
    // TakePointText follows the selected point and breaks its line with "\r\n".
    EXPECT_EQ(input.TakePointText(), "Set 20 mA\r\nCalibration");
    EXPECT_EQ(output.Row(k1A).status, "4 mA Output");
    EXPECT_EQ(input.Row(k1A).gas, "RWGB: Methane 100.0 %LEL");
    // Columns 2 to 5 of a row in use; the values are the board's points.
    const CALIBRATION_420 in = rig.Device().Read(&DeviceImage::input420Calibration);
    // The 4 mA column shows the low half of the board's entry, the 20 mA column the high half.
    EXPECT_EQ(input.Row(k2A).at4mA, std::to_string(in.m_entries[k2A] & 0xFFFF));
    EXPECT_EQ(input.Row(k2A).at20mA, std::to_string(in.m_entries[k2A] >> 16));
    EXPECT_EQ(input.Row(k1A).at4mA, "") << "not in use: no values shown";
    EXPECT_NE(input.Row(k2A).milliamps.find(" mA"), std::string::npos);
    EXPECT_EQ(input.Row(k3A).milliamps, "");
}

// Sensor channel 1 is online but carries no 4-20 mA input: the input list refuses its check, so no
// point can be taken, while the output list accepts it.
TEST(Procedure420, SensorCardPreAmpChannelIsAnOutputOnly)
{
    CCalibrationRig rig(BoardKind::Sensor);
    CInput420Procedure input(rig.Device());
    input.Open();
    COutput420Procedure output(rig.Device());
    output.Open();
    EXPECT_EQ(input.Row(1).status, "Online");
    EXPECT_FALSE(input.Toggle(1));
    EXPECT_FALSE(input.Row(1).checked);
    EXPECT_FALSE(input.CanTakePoint());
    EXPECT_TRUE(output.Toggle(1));
    EXPECT_TRUE(output.Row(1).checked);
    // With any row checked the button offers Deselect All; the first SelectAll clears every row,
    // the second checks all four.
    EXPECT_EQ(output.SelectAllText(), "Deselect\r\nAll");
    output.SelectAll();
    EXPECT_EQ(output.CheckedCount(), 0);
    output.SelectAll();
    EXPECT_EQ(output.CheckedCount(), 4);
}

// Each checked row takes its own present input count; saving changes only those rows and keeps
// every other entry as the board holds it.
TEST(Procedure420, InputPointsAreEachRowsOwnAndSavedAlone)
{
    // Head 3 makes channels 0 and 1 4-20 mA inputs, as the in-use assertion below confirms;
    // ChangeSettings returns only once the PC has read the change back.
    CCalibrationRig rig(BoardKind::Sensor);
    for (int channel : {0, 1})
        rig.ChangeSettings(channel, [](CHANNEL_SETTINGS& s) { s.s_sensorHead = 3; });
    // Different readings give the two channels different input counts, so a point taken from the
    // wrong channel would show, as the check on adc0 and adc1 requires.
    rig.Board().Edit([](CBoardModel& m) {
        m.SetChannelReading(0, 30000);
        m.SetChannelReading(1, 120000);
    });
    const CALIBRATION_420 stored = rig.Stored<CALIBRATION_420>(CMD_READ_420_INPUT_CALIBRATION);
    ASSERT_NE(stored.m_entries[2], 0u) << "the board holds points for the rows not in use";
    CInput420Procedure p(rig.Device());
    p.Open();
    ASSERT_TRUE(p.Row(0).inUse && p.Row(1).inUse && !p.Row(2).inUse);

    // Nothing adjusted: nothing written.
    EXPECT_FALSE(p.Save());
    // TakePoint uses the PC's copy of each channel's count, so wait until it equals the board's
    // live value.
    ASSERT_TRUE(CCalibrationRig::Wait([&] {
        return rig.Device().ReadImage().sensorStatus.m_channels[1].m_inputAdc == Live(rig, 1).m_inputAdc;
    }));

    p.Toggle(0);
    p.Toggle(1);
    EXPECT_TRUE(p.CanTakePoint());
    p.SetPoint(Point420::At20mA);
    // Each checked row takes its own present count at the selected 20 mA point only.
    p.TakePoint();
    const uint16_t adc0 = Live(rig, 0).m_inputAdc, adc1 = Live(rig, 1).m_inputAdc;
    ASSERT_NE(adc0, adc1);
    EXPECT_EQ(p.Value(0, Point420::At20mA), adc0);
    EXPECT_EQ(p.Value(1, Point420::At20mA), adc1);
    EXPECT_EQ(p.Value(0, Point420::At4mA), int32_t(stored.m_entries[0] & 0xFFFF)) << "the other point stays";
    EXPECT_EQ(p.Row(1).at20mA, std::to_string(adc1));
    EXPECT_TRUE(p.Row(0).checked) << "the check stays";

    ASSERT_TRUE(p.Save());
    WaitSent(rig);
    // The expected record is the stored one with only the 20 mA halves of entries 0 and 1
    // replaced; entries 2 and 3 stay as the board holds them.
    CALIBRATION_420 expected = stored;
    SetEntryPoints(expected, 0, {static_cast<uint16_t>(stored.m_entries[0] & 0xFFFF), adc0});
    SetEntryPoints(expected, 1, {static_cast<uint16_t>(stored.m_entries[1] & 0xFFFF), adc1});
    const auto writes = rig.Payloads(CMD_WRITE_420_INPUT_CALIBRATION);
    // Exactly one write: a save sends the whole record once, not a write per row.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], RecordBytesOf(expected, 16));
    const CALIBRATION_420 after = rig.Stored<CALIBRATION_420>(CMD_READ_420_INPUT_CALIBRATION);
    EXPECT_EQ(std::memcmp(&after, &expected, 16), 0) << "the board holds what was written";
}

// On the main board a save keeps the board's points of every channel the technician did not
// adjust: rows not in use, and the slots of relay cards and empty slots.
TEST(Procedure420, MainBoardSavesKeepTheBoardsOtherPoints)
{
    CCalibrationRig rig(BoardKind::Main);
    // A reading on 2A makes its input count differ from the stored 4 mA point, which is asserted
    // before saving.
    rig.Board().Edit([](CBoardModel& m) { m.SetChannelReading(k2A, 60000); });
    const CALIBRATION_420 storedIn = rig.Stored<CALIBRATION_420>(CMD_READ_420_INPUT_CALIBRATION);
    const CALIBRATION_420 storedOut = rig.Stored<CALIBRATION_420>(CMD_READ_420_OUTPUT_CALIBRATION);
    // A non-zero entry in the relay card's slot makes a save that cleared rows not adjusted differ
    // from the expected bytes.
    ASSERT_NE(storedOut.m_entries[k3A], 0u);
    {
        CInput420Procedure p(rig.Device());
        p.Open();
        p.Toggle(k2A);
        const uint16_t adc = Live(rig, k2A).m_inputAdc;
        // Only Tick reads the diagnostics again; loop until the PC's count for 2A matches the
        // board's live count.
        ASSERT_TRUE(CCalibrationRig::Wait([&] {
            p.Tick(); // reads MAIN_DIAGNOSTICS again
            return rig.Device().ReadImage().mainDiagnostics.m_channels[k2A].m_inputAdc == adc;
        }));
        // No SetPoint was called, so the point taken is the 4 mA one: the expected record changes
        // the low half of 2A only.
        p.TakePoint();
        ASSERT_NE(adc, storedIn.m_entries[k2A] & 0xFFFF);
        ASSERT_TRUE(p.Save());
        WaitSent(rig);
        CALIBRATION_420 expected = storedIn;
        SetEntryPoints(expected, k2A, {adc, static_cast<uint16_t>(storedIn.m_entries[k2A] >> 16)});
        const auto writes = rig.Payloads(CMD_WRITE_420_INPUT_CALIBRATION);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], RecordBytesOf(expected, 128));
    }
    {
        COutput420Procedure p(rig.Device());
        p.Open();
        p.Toggle(k1B);
        // Adjust sets both points of every checked row, here 1B alone.
        p.Adjust(3000, 15000);
        ASSERT_TRUE(p.Save());
        WaitSent(rig);
        CALIBRATION_420 expected = storedOut;
        SetEntryPoints(expected, k1B, {3000, 15000});
        const auto writes = rig.Payloads(CMD_WRITE_420_OUTPUT_CALIBRATION);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], RecordBytesOf(expected, 128));
    }
}

TEST(Procedure420, OutputsAreDrivenWhileCheckedAndReleasedOnEveryWayOut)
{
    CCalibrationRig rig(BoardKind::Main);
    // At a zero reading the board outputs 4 mA: its stored 4 mA point.
    rig.Board().Edit([](CBoardModel& m) { m.SetChannelReading(k1A, 0); });
    const CALIBRATION_420 stored = rig.Stored<CALIBRATION_420>(CMD_READ_420_OUTPUT_CALIBRATION);
    const uint16_t at4 = stored.m_entries[k1A] & 0xFFFF, at20 = stored.m_entries[k1A] >> 16;
    ASSERT_EQ(Live(rig, k1A).m_pwm, at4);
    {
        // Saving without a change writes no record, but still ends the driving.
        COutput420Procedure q(rig.Device());
        q.Open();
        EXPECT_FALSE(q.Save());
        WaitSent(rig);
        // Opening sends an operation 8 with no channel and the unchanged Save sends another, so
        // the outputs are released even when no record is written.
        EXPECT_EQ(rig.Payloads(CMD_CALIBRATE), (std::vector<std::vector<uint8_t>>{Drive({}), Drive({})}));
        EXPECT_TRUE(rig.Payloads(CMD_WRITE_420_OUTPUT_CALIBRATION).empty());
    }
    // Clearing the trace leaves only the next procedure's commands for Payloads.
    rig.Board().ClearTrace();
    {
        COutput420Procedure p(rig.Device());
        p.Open();
        EXPECT_FALSE(p.CanAdjust());
        p.Toggle(k1A);
        EXPECT_TRUE(p.CanAdjust());
        p.SetPoint(Point420::At20mA);
        p.Adjust(3000, 15000);
        WaitSent(rig);
        // Opening drives nothing; checking 1A drives its stored 4 mA point; switching to 20 mA
        // drives the stored 20 mA point; Adjust then drives the new 20 mA value 15000, as 20 mA is
        // the selected point.
        EXPECT_EQ(rig.Payloads(CMD_CALIBRATE),
                  (std::vector<std::vector<uint8_t>>{Drive({}), Drive({{k1A, at4}}), Drive({{k1A, at20}}),
                                                     Drive({{k1A, 15000}})}));
        // The board drives the output; the row shows what the loop carries.
        EXPECT_EQ(Live(rig, k1A).m_pwm, 15000);
        // The row's live column changes only after Tick reads the channel status again.
        ASSERT_TRUE(CCalibrationRig::Wait([&] {
            p.Tick();
            return p.Row(k1A).live == "15000";
        }));
        EXPECT_EQ(p.Row(k1A).milliamps, MilliampsText(CSimCalibration::MicroampsOfPwm(15000)));
        // In the simulation a PWM of 15000 carries 20140 microamps, which MilliampsText shows as
        // "20.14 mA".
        EXPECT_EQ(p.Row(k1A).milliamps, "20.14 mA");

        // Unchecked, the output returns to normal with the next operation 8.
        p.Toggle(k1A);
        WaitSent(rig);
        EXPECT_EQ(rig.Payloads(CMD_CALIBRATE).back(), Drive({}));
        EXPECT_EQ(Live(rig, k1A).m_pwm, at4);
        p.Toggle(k1A);
        WaitSent(rig);
        EXPECT_EQ(Live(rig, k1A).m_pwm, 15000);
        // The trace is cleared so the checks after the block see only what closing the procedure
        // sends.
        rig.Board().ClearTrace();
    } // closed while driving 1A
    // Leaving the block destroys p without a Save, which sends one operation 8 with no channel and
    // returns 1A to its 4 mA point.
    WaitSent(rig);
    EXPECT_EQ(rig.Payloads(CMD_CALIBRATE), (std::vector<std::vector<uint8_t>>{Drive({})}));
    EXPECT_EQ(Live(rig, k1A).m_pwm, at4);
}

// SharedValue is -1 with no row checked or when the checked rows differ, otherwise their common
// value: rows 0 and 1 were adjusted apart to 3000 and 3010 at 4 mA and both to 14900 at 20 mA.
TEST(Procedure420, AdjustOffersTheValuesTheCheckedRowsShare)
{
    CCalibrationRig rig(BoardKind::Sensor);
    COutput420Procedure p(rig.Device());
    p.Open();
    EXPECT_EQ(p.SharedValue(Point420::At4mA), -1) << "none checked";
    p.Toggle(0);
    p.Adjust(3000, 14900);
    p.Toggle(0);
    p.Toggle(1);
    p.Adjust(3010, 14900);
    p.Toggle(0);
    EXPECT_EQ(p.SharedValue(Point420::At4mA), -1);
    EXPECT_EQ(p.SharedValue(Point420::At20mA), 14900);
    EXPECT_EQ(p.Row(0).at4mA, "3000");
    EXPECT_EQ(p.Row(1).at4mA, "3010");
}

} // namespace
