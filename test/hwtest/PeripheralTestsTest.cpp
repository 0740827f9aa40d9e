// The peripheral tests against the simulated boards: main-board requests and what
// MAIN_DIAGNOSTICS reports back, the sensor card's test outputs, the LEL current control's
// settings and sample texts, and the touch-screen fit and its write into the hardware settings.
#include <gtest/gtest.h>

#include <cstring>

#include "hwtest/HardwareTest.h"
#include "hwtest/LelCurrent.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/TouchCalibration.h"
#include "protocol/Device.h"
#include "sim/FaultPlan.h"
#include "test/hwtest/HwTestRig.h"

namespace {

using namespace std::chrono_literals;

TEST(PeripheralTests, MainBoardRequestsShowInItsDiagnostics)
{
    CModeRig m(BoardKind::Main, TEST_MODE_HARDWARE);
    ASSERT_TRUE(m.Ready());
    CDevice& device = m.rig.Device();
    device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    // 80 is the backlight level the board reports before the test takes over. The test expects the
    // same level again after leaving the mode.
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return MainHardwareStateOf(device.Read(&DeviceImage::mainDiagnostics)).backlightLevel == 80; }));
    // Expected starts from the board's own state, and each row adds its change on top. Every wait
    // therefore compares the whole state and catches changes to fields the request should not
    // touch.
    MainHardwareState expected = MainHardwareStateOf(device.Read(&DeviceImage::mainDiagnostics));
    struct Row {
        const char* what;
        MAIN_TEST_COMMAND request;
        std::function<void(MainHardwareState&)> change;
    };
    // Each row is checked against the state after all earlier rows, so their order matters:
    // "volume 75" keeps the 440 Hz set just before it.
    const Row rows[] = {
        {"backlight level 40", BacklightLevelRequest(40), [](auto& s) { s.backlightLevel = 40; }},
        {"speaker 440 Hz", SpeakerRequest(50, 440), [](auto& s) { s.speakerVolume = 50, s.speakerFrequency = 440; }},
        {"volume 75", SpeakerRequest(75, 440), [](auto& s) { s.speakerVolume = 75; }},
        {"Backlight cleared", BacklightSwitchRequest(false), [](auto& s) { s.backlight = false; }},
        {"Speaker checked", SpeakerSwitchRequest(true), [](auto& s) { s.speaker = true; }},
        {"Charger checked", ChargerSwitchRequest(true), [](auto& s) { s.charger = true, s.chargerFrequency = 10000; }},
        {"OVP Reset pulsing", OvpResetRequest(ALARM_OUTPUT_PULSING), [](auto& s) { s.ovpReset = ALARM_OUTPUT_PULSING; }},
        {"Strobe checked", StrobeRequest(true), [](auto& s) { s.strobe = true; }},
        {"Buzzer on", BuzzerRequest(ALARM_OUTPUT_ON), [](auto& s) { s.buzzer = ALARM_OUTPUT_ON; }},
        {"Buzzer off", BuzzerRequest(ALARM_OUTPUT_OFF), [](auto& s) { s.buzzer = ALARM_OUTPUT_OFF; }},
        {"Charger cleared", ChargerSwitchRequest(false), [](auto& s) { s.charger = false, s.chargerFrequency = 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The change is applied before the write so the wait compares against the state the
        // request should produce.
        row.change(expected);
        // Requests go out in order, each answered; its acknowledge has the diagnostics read.
        ASSERT_TRUE(device.Write(CMD_MAIN_TEST, row.request));
        EXPECT_TRUE(CBoardRig::WaitUntil([&] { return MainHardwareStateOf(device.Read(&DeviceImage::mainDiagnostics)) == expected; }));
    }
    // Leaving the mode hands the peripherals back to the firmware.
    m.session->Leave();
    // Leaving is asynchronous; ticking the session until it settles on Left is needed before the
    // firmware's state can be read again.
    ASSERT_EQ(TickUntilSettled(*m.session, nullptr), TestSessionEvent::Left);
    device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return MainHardwareStateOf(device.Read(&DeviceImage::mainDiagnostics)).backlightLevel == 80; }));
}

TEST(PeripheralTests, AlarmOutputBitsAreReadAsTheDialogShowsThem)
{
    const struct {
        uint16_t flags;
        int buzzer;
        int ovpReset;
    } rows[] = {
        {1u << 6, ALARM_OUTPUT_ON, ALARM_OUTPUT_OFF},
        {2u << 6 | 1u << 3, ALARM_OUTPUT_PULSING, ALARM_OUTPUT_ON},
        {3u << 6 | 3u << 3, ALARM_OUTPUT_OFF, ALARM_OUTPUT_OFF}, // 3 is no state: Off
        {2u << 3, ALARM_OUTPUT_OFF, ALARM_OUTPUT_PULSING},
    };
    for (const auto& row : rows) {
        MAIN_DIAGNOSTICS d{};
        d.m_hardwareTestFlags = row.flags;
        const MainHardwareState s = MainHardwareStateOf(d);
        EXPECT_EQ(s.buzzer, row.buzzer) << row.flags;
        EXPECT_EQ(s.ovpReset, row.ovpReset) << row.flags;
    }
    EXPECT_STREQ(AlarmOutputText(ALARM_OUTPUT_PULSING), "Pulsing");
}

TEST(PeripheralTests, SensorCardOutputsFollowTheirRequests)
{
    CModeRig m(BoardKind::Sensor, TEST_MODE_HARDWARE);
    ASSERT_TRUE(m.Ready());
    CDevice& device = m.rig.Device();
    const SENSOR_TEST_COMMAND slider = SensorOutputValueRequest(7, 8192);
    // Output 7 with 8192 gives bytes 3, 7, then 8192 as little-endian 0x00 0x20.
    EXPECT_EQ(std::vector<uint8_t>(slider.m_bytes, slider.m_bytes + 4), (std::vector<uint8_t>{3, 7, 0x00, 0x20}));
    SensorHardwareState expected;
    struct Row {
        const char* what;
        SENSOR_TEST_COMMAND request;
        std::function<void(SensorHardwareState&)> change;
    };
    const Row rows[] = {
        {"LEL Current Control 4: 8192", slider, [](auto& s) { s.values[7] = 8192; }},
        {"LEL O2 Offset 3: checked", SensorOutputSwitchRequest(2, true), [](auto& s) { s.switches[2] = true; }},
        {"4-20 Output Control 4: 16384", SensorOutputValueRequest(11, 16384), [](auto& s) { s.values[11] = 16384; }},
        {"OVP Reset", SensorOvpResetRequest(true), [](auto& s) { s.ovpReset = true; }},
        {"LEL O2 Offset 3: cleared", SensorOutputSwitchRequest(2, false), [](auto& s) { s.switches[2] = false; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change(expected);
        ASSERT_TRUE(device.Write(CMD_SENSOR_TEST, row.request));
        EXPECT_TRUE(CBoardRig::WaitUntil([&] { return SensorHardwareStateOf(device.Read(&DeviceImage::sensorReadings)) == expected; }));
    }
    // The board model records every test request in order. There is one per row, and the first is
    // the whole slider command, not only its first four bytes.
    std::vector<std::vector<uint8_t>> recorded;
    m.rig.Board().Inspect([&](const CBoardModel& model) {
        for (const auto& r : model.TestRequests())
            recorded.push_back(r.payload);
    });
    ASSERT_EQ(recorded.size(), std::size(rows));
    EXPECT_EQ(recorded[0], std::vector<uint8_t>(slider.m_bytes, slider.m_bytes + sizeof slider.m_bytes));
}

TEST(PeripheralTests, LelSampleRowsCountBackByTheInterval)
{
    LEL_CURRENT_STATUS status{};
    // LelPwmWord and LelCurrentWord give 16-bit word indexes, so each value is written at byte 2 ×
    // word.
    auto put = [&](int word, uint16_t v) { std::memcpy(status.m_bytes + 2 * word, &v, 2); };
    for (int j = 0; j < kLelSamples; ++j) {
        put(LelPwmWord(2, j), static_cast<uint16_t>(500 + j));
        put(LelCurrentWord(2, j), static_cast<uint16_t>(1234 + j));
    }
    for (int j = 0; j < kLelSamples; ++j) {
        const LelSampleRow row = LelSampleTexts(status, 2, j, 250);
        // Sample j is shown at -interval × j, so sample 9 at 250 gives -2250. The current is the
        // raw value divided by 100 with two decimals, so 1234 gives "12.34".
        EXPECT_EQ(row.time, std::to_string(-250 * j));
        EXPECT_EQ(row.pwm, std::to_string(500 + j));
        char current[16];
        std::snprintf(current, sizeof current, "%0.2f", (1234 + j) / 100.0);
        EXPECT_EQ(row.current, current);
    }
    EXPECT_EQ(LelSampleTexts(status, 2, 9, 250).time, "-2250");
    EXPECT_EQ(LelSampleTexts(status, 2, 0, 250).current, "12.34");
    // Only sensor 2's words were filled, so sensor 1 still reads zero.
    EXPECT_EQ(LelSampleTexts(status, 1, 0, 250).pwm, "0") << "another sensor's block";
}

TEST(PeripheralTests, LelCurrentSettingsAreUsedAndDefaultsRestored)
{
    CBoardRig rig(BoardKind::Sensor);
    ASSERT_TRUE(rig.WaitReady());
    CDevice& device = rig.Device();
    // Waits until the hardware settings have been read, shown by a non-zero interval, before
    // taking them as the factory values.
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return LelPidSettingsOf(device.Read(&DeviceImage::sensorHardwareSettings)).interval != 0; }));
    const LelPidSettings factory = LelPidSettingsOf(device.Read(&DeviceImage::sensorHardwareSettings));
    const LelPidSettings tuned{250, -7, 80000, 3, 5000, 2147483647, 0};
    // Both USE and SAVE must apply the tuned settings, and DEFAULTS must bring back the factory
    // ones after each.
    for (LelCurrentCode code : {LEL_CURRENT_USE, LEL_CURRENT_SAVE}) {
        ASSERT_TRUE(device.Write(CMD_SET_LEL_CURRENT, LelCurrentRequest(code, tuned)));
        EXPECT_TRUE(CBoardRig::WaitUntil([&] { return LelPidSettingsOf(device.Read(&DeviceImage::sensorHardwareSettings)) == tuned; }));
        ASSERT_TRUE(device.Write(CMD_SET_LEL_CURRENT, LelCurrentRequest(LEL_CURRENT_DEFAULTS, tuned)));
        EXPECT_TRUE(CBoardRig::WaitUntil([&] { return LelPidSettingsOf(device.Read(&DeviceImage::sensorHardwareSettings)) == factory; }));
    }
    const LEL_CURRENT_COMMAND defaults = LelCurrentRequest(LEL_CURRENT_DEFAULTS, tuned);
    EXPECT_EQ(LelCurrentRequestCode(defaults), LEL_CURRENT_DEFAULTS);
    // A DEFAULTS request carries only its code: the settings passed in are dropped and every field
    // reads 0.
    EXPECT_EQ(LelCurrentRequestSettings(defaults), LelPidSettings{}) << "every other field 0";
    EXPECT_EQ(LelCurrentRequestSettings(LelCurrentRequest(LEL_CURRENT_USE, tuned)), tuned);
    // The samples arrive, ten per sensor, with the times of the interval in use.
    device.RequestRead(CMD_READ_LEL_CURRENT_STATUS);
    // The samples count as arrived once sensor 3's last sample, index 9, has a non-zero PWM.
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return LelSampleTexts(device.Read(&DeviceImage::lelCurrentStatus), 3, 9, 100).pwm != "0"; }));
}

TEST(PeripheralTests, TouchFitOfTheTwoPoints)
{
    // On each axis, slope × reading + offset gives 15 at the first point. For X, 0.2081081 × 200 -
    // 26.62162 = 15, and X gives 785 at the second point. For Y, 0.1243094 × 180 - 7.37569 = 15,
    // and Y gives 465 at the second.
    const auto fit = FitTouchCalibration({200, 180}, {3900, 3800});
    ASSERT_TRUE(fit);
    EXPECT_FLOAT_EQ(fit->m_slopeX, 0.2081081f);
    EXPECT_FLOAT_EQ(fit->m_offsetX, -26.62162f);
    EXPECT_FLOAT_EQ(fit->m_slopeY, 0.1243094f);
    EXPECT_FLOAT_EQ(fit->m_offsetY, -7.37569f);
    // Points that share a reading give no line.
    EXPECT_FALSE(FitTouchCalibration({200, 180}, {200, 3800}));
    EXPECT_FALSE(FitTouchCalibration({200, 180}, {3900, 180}));
    // A reading of 0 counts as no point.
    EXPECT_FALSE((TouchPoint{0, 180}.IsSet()));
    EXPECT_TRUE((TouchPoint{200, 180}.IsSet()));
}

// Copies the board's stored hardware settings record as raw bytes, taken inside Edit.
std::vector<uint8_t> HardwareSettingsBytes(CSimulatedBoard& board)
{
    std::vector<uint8_t> bytes;
    board.Edit([&](CBoardModel& m) {
        const auto r = m.StoredRecord(CMD_READ_MAIN_HARDWARE_SETTINGS);
        bytes.assign(r.begin(), r.end());
    });
    return bytes;
}

TEST(PeripheralTests, TheCalibrationIsWrittenIntoBytes48To63AndNothingElse)
{
    CModeRig m(BoardKind::Main, TEST_MODE_LCD);
    ASSERT_TRUE(m.Ready());
    // Every byte of the board's record distinct from zero, so a write of zeros would show.
    m.rig.Board().Edit([](CBoardModel& model) {
        auto r = model.StoredRecord(CMD_READ_MAIN_HARDWARE_SETTINGS);
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<uint8_t>(0x40 + i);
    });
    m.rig.Device().RequestRead(CMD_READ_MAIN_HARDWARE_SETTINGS);
    // Non-zero flags show that the device image now holds the rewritten record, which the save
    // must start from.
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return m.rig.Device().Read(&DeviceImage::mainHardwareSettings).m_hardwareSettingsFlags != 0; }));
    const std::vector<uint8_t> before = HardwareSettingsBytes(m.rig.Board());
    const TOUCH_SCREEN_CALIBRATION fit = *FitTouchCalibration({200, 180}, {3900, 3800});
    CTouchCalibrationSave save(m.rig.Device(), fit);
    // Ticks until the save is no longer busy; the extra Tick below reports the final state.
    while (save.Busy()) {
        save.Tick();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(save.Tick(), CTouchCalibrationSave::State::Written) << (save.Error() ? save.Error()->Message() : "");
    const std::vector<uint8_t> after = HardwareSettingsBytes(m.rig.Board());
    ASSERT_EQ(after.size(), before.size());
    // Bytes 48..63 are skipped here because they must hold exactly the 16 bytes of the fit.
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= 48 && i < 64)
            continue;
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
    std::vector<uint8_t> expected(16);
    std::memcpy(expected.data(), &fit, 16);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 48, after.begin() + 64), expected);
}

TEST(PeripheralTests, TheCalibrationIsNotWrittenWithoutTheBoardsRecord)
{
    // The board refuses every read of its hardware settings: the image holds zeros.
    CBoardRig rig(BoardKind::Main);
    std::string error;
    rig.Board().AddFault(*ParseFaultSpec("error:1@cmd=30", BoardKind::Main, error));
    ASSERT_TRUE(rig.WaitReady());
    CTouchCalibrationSave save(rig.Device(), *FitTouchCalibration({200, 180}, {3900, 3800}));
    const auto started = CTouchCalibrationSave::Clock::now();
    while (save.Busy()) {
        save.Tick();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(save.Tick(), CTouchCalibrationSave::State::Failed);
    // The save gives up only after waiting kSettingsReadLimit for the settings.
    EXPECT_GE(CTouchCalibrationSave::Clock::now() - started, CTouchCalibrationSave::kSettingsReadLimit);
    ASSERT_TRUE(save.Error());
    EXPECT_EQ(save.Error()->Message(), kHardwareSettingsUnreadText);
    // Without the record, no write request reached the board.
    EXPECT_EQ(CountReceived(rig.Board(), CMD_WRITE_MAIN_HARDWARE_SETTINGS), 0);
}

// Presses `press` (nullopt: releases) and ticks `page` until the tick has seen it.
bool TickUntilSeen(CBoardRig& rig, CTouchCalibration& steps, TouchTarget page, std::optional<CBoardModel::TouchPress> press)
{
    rig.Board().Edit([&](CBoardModel& m) { m.SetTouch(press); });
    return CBoardRig::WaitUntil([&] {
        steps.Tick(page);
        std::this_thread::sleep_for(5ms);
        const TouchReading& r = steps.LastReading();
        // A press counts as seen only when the reading is pressed with the same coordinates. A
        // release needs only not pressed.
        return press ? r.pressed && r.adcX == press->adcX && r.adcY == press->adcY : !r.pressed;
    });
}

TEST(PeripheralTests, TouchPointsAreTakenWhilePressedAndLeftOnlyWithALine)
{
    CModeRig m(BoardKind::Main, TEST_MODE_LCD);
    ASSERT_TRUE(m.Ready());
    using Press = std::optional<CBoardModel::TouchPress>;
    // An empty expected text means the page may be left.
    const std::string none;
    struct Row {
        const char* what;
        Press first, second;
        std::string leaveFirst, nextFromSecond, backFromSecond; // empty: the page may be left
    };
    // The same two corners in swapped order still give a line. A zero reading or a missing press
    // leaves the first point unset. A missing second point blocks both next and back from the
    // second page, while aligned points block only next.
    const Row rows[] = {
        {"two corners", CBoardModel::TouchPress{200, 180}, CBoardModel::TouchPress{3900, 3800}, none, none, none},
        {"smaller second readings", CBoardModel::TouchPress{3900, 3800}, CBoardModel::TouchPress{200, 180}, none, none, none},
        {"first ADC X reads 0", CBoardModel::TouchPress{0, 180}, CBoardModel::TouchPress{3900, 3800}, kPressFirstBoxText, none, none},
        {"first ADC Y reads 0", CBoardModel::TouchPress{200, 0}, CBoardModel::TouchPress{3900, 3800}, kPressFirstBoxText, none, none},
        {"first never pressed", std::nullopt, CBoardModel::TouchPress{3900, 3800}, kPressFirstBoxText, none, none},
        {"second never pressed", CBoardModel::TouchPress{200, 180}, std::nullopt, none, kPressSecondBoxText, kPressSecondBoxText},
        {"same ADC X", CBoardModel::TouchPress{200, 180}, CBoardModel::TouchPress{200, 3800}, none, kPointsAlignedText, none},
        {"same ADC Y", CBoardModel::TouchPress{200, 180}, CBoardModel::TouchPress{3900, 180}, none, kPointsAlignedText, none},
    };
    auto text = [](const std::optional<CError>& e) { return e ? e->Message() : std::string(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CTouchCalibration steps(m.rig.Device());
        // Pages with no press are skipped, so their point stays unset.
        for (auto [page, press] : {std::pair{TouchTarget::First, row.first}, std::pair{TouchTarget::Second, row.second}}) {
            if (!press)
                continue;
            ASSERT_TRUE(TickUntilSeen(m.rig, steps, page, press));
            // Released: the point stays the last pressed reading.
            ASSERT_TRUE(TickUntilSeen(m.rig, steps, page, std::nullopt));
            EXPECT_EQ(steps.Point(page).adcX, press->adcX);
            EXPECT_EQ(steps.Point(page).adcY, press->adcY);
        }
        // The second argument is true for moving on and false for going back. The first page gives
        // the same answer either way.
        EXPECT_EQ(text(steps.CheckLeave(TouchTarget::First, true)), row.leaveFirst);
        EXPECT_EQ(text(steps.CheckLeave(TouchTarget::First, false)), row.leaveFirst);
        EXPECT_EQ(text(steps.CheckLeave(TouchTarget::Second, true)), row.nextFromSecond);
        EXPECT_EQ(text(steps.CheckLeave(TouchTarget::Second, false)), row.backFromSecond);
        if (row.nextFromSecond == kPointsAlignedText) {
            // When the points are aligned, NewCalibration returns nothing.
            EXPECT_FALSE(steps.NewCalibration()) << "no line, no fit";
        }
    }
}

TEST(PeripheralTests, TheSimulatedTouchReportsItsPressAndCoordinates)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    // The board reports a press only in diagnostics read after the touch is set, so each change is
    // followed by a new read request.
    rig.Board().Edit([](CBoardModel& m) { m.SetTouch(CBoardModel::TouchPress{3900, 3800}); });
    rig.Device().RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return TouchReadingOf(rig.Device().Read(&DeviceImage::mainDiagnostics)).pressed; }));
    const TouchReading r = TouchReadingOf(rig.Device().Read(&DeviceImage::mainDiagnostics));
    EXPECT_EQ(r.adcX, 3900);
    EXPECT_EQ(r.adcY, 3800);
    rig.Board().Edit([](CBoardModel& m) { m.SetTouch(std::nullopt); });
    rig.Device().RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return !TouchReadingOf(rig.Device().Read(&DeviceImage::mainDiagnostics)).pressed; }));
}

} // namespace
