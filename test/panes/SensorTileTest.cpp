// A sensors-pane tile from its channel's settings, calibration and status.
#include <gtest/gtest.h>

#include "config/FixedText.h"
#include "panes/SensorTile.h"

namespace {

// A baseline channel that is in use and online (state 2), with a PreAmp head (0) and both
// calibrations done. Each test overrides only the fields it checks.
struct Channel {
    CHANNEL_SETTINGS s{};
    CHANNEL_CALIBRATION c{};
    CHANNEL_STATUS st{};
    Channel()
    {
        s.s_channelState = 2;
        s.s_sensorHead = 0;
        s.s_sensorFormat = 2;
        // With format 2, the range 100000 shows as "100.0" and the reading 12345 as "12.3", as the
        // expectations below show.
        s.s_sensorRange = 100000;
        SetFixedText(s.s_sensorGasName, "Methane");
        SetFixedText(s.s_sensorUnitName, "%LEL");
        c.s_freshAirCalibrated = 1;
        c.s_calibratedGasCalibrated = 1;
        st.m_channelState = 2;
        st.m_reading = 12345;
        st.m_adc = 6500;
        st.m_stableAdc = 6496;
        st.m_noise = 7;
        st.m_pwm = 8000;
        // 4000 microamps is shown as "4.00 mA".
        st.m_outputMicroamps = 4000;
    }
};

} // namespace

// Head 2 gives the "RWGB" prefix, and an LEL noise of 255 is shown as ">255".
TEST(SensorTile, TextsOfAChannelInUse)
{
    Channel ch;
    ch.s.s_sensorHead = 2;
    ch.st.m_lelAdc = 1234;
    ch.st.m_lelNoise = 255;
    const SensorTileTexts t = SensorTileTextsOf(ch.s, ch.c, ch.st, true);
    EXPECT_EQ(t.label, "RWGB: Methane 100.0 %LEL");
    EXPECT_EQ(t.state, "Online");
    EXPECT_EQ(t.adc, "6500");
    EXPECT_EQ(t.reading, "12.3 %LEL");
    EXPECT_EQ(t.stableAdc, "6496");
    EXPECT_EQ(t.noise, "7");
    EXPECT_EQ(t.lelAdc, "1234");
    EXPECT_EQ(t.lelNoise, ">255");
    EXPECT_EQ(t.pwm, "8000");
    EXPECT_EQ(t.output, "4.00 mA");
}

// Alarm bits 0 to 2 are shown as the numbers 1 to 3 (5 gives "1 3") and take precedence over
// calibration needs, which apply to heads 0 to 2 but not head 3. Fail keeps its buzzer and strobe
// flags, while warming up and offline show only their state. State 1, any unknown state, and a
// card that is not the main board show no alarms.
TEST(SensorTile, StateLine)
{
    struct Row {
        const char* name;
        // liveState is the status's channel state, and alarms is a bit mask.
        uint8_t liveState, alarms, buzzer, strobe, head, air, gas;
        bool main;
        const char* state;
    };
    const Row rows[] = {
        {"alarms 1 and 3 with buzzer", 2, 5, 1, 0, 0, 1, 1, true, "Alarm 1 3 buzzer"},
        {"all alarms, strobe", 2, 7, 0, 1, 0, 1, 1, true, "Alarm 1 2 3 strobe"},
        {"alarms win over calibrations", 2, 2, 0, 0, 0, 0, 0, true, "Alarm 2"},
        {"never calibrated PreAmp", 2, 0, 0, 0, 0, 0, 0, true, "Need Air/Gas Calibration"},
        {"same channel, 4-20 head", 2, 0, 0, 0, 3, 0, 0, true, "Online"},
        {"air missing", 2, 0, 0, 0, 1, 0, 1, true, "Need Air Calibration"},
        {"gas missing", 2, 0, 0, 0, 2, 1, 0, true, "Need Gas Calibration"},
        {"fail with buzzer and strobe", 4, 1, 1, 1, 0, 1, 1, true, "Fail buzzer strobe"},
        {"a sensor card shows no alarms", 2, 5, 1, 1, 0, 1, 1, false, "Online"},
        {"warming up", 3, 1, 1, 1, 0, 1, 1, true, "Warming Up"},
        {"offline", 10, 0, 0, 0, 0, 1, 1, true, "Offline"},
        {"state 1", 1, 0, 0, 0, 0, 1, 1, true, ""},
        {"unknown state", 11, 0, 0, 0, 0, 1, 1, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Channel ch;
        ch.st.m_channelState = r.liveState;
        ch.st.m_alarms = r.alarms;
        ch.st.m_buzzer = r.buzzer;
        ch.st.m_strobe = r.strobe;
        ch.s.s_sensorHead = r.head;
        ch.c.s_freshAirCalibrated = r.air;
        ch.c.s_calibratedGasCalibrated = r.gas;
        EXPECT_EQ(SensorTileTextsOf(ch.s, ch.c, ch.st, r.main).state, r.state);
    }
}

TEST(SensorTile, NoiseSaturates)
{
    EXPECT_EQ(NoiseText(254), "254");
    EXPECT_EQ(NoiseText(255), ">255");
    EXPECT_EQ(NoiseText(0), "0");
}

// Every quality bit is set, yet a channel that is not used still gets no colour and shows only PWM
// and output.
TEST(SensorTile, UnusedChannelShowsOnlyPwmAndOutputAndNoColour)
{
    Channel ch;
    ch.s.s_channelState = 0;
    ch.st.m_channelState = 0;
    ch.st.m_quality = 0x0FFF;
    const SensorTileTexts t = SensorTileTextsOf(ch.s, ch.c, ch.st, true);
    EXPECT_EQ(t.label, "");
    EXPECT_EQ(t.state, "Not Used");
    // Concatenating all six texts checks that every one of them is empty.
    EXPECT_EQ(t.adc + t.reading + t.stableAdc + t.noise + t.lelAdc + t.lelNoise, "");
    EXPECT_EQ(t.pwm, "8000");
    EXPECT_EQ(t.output, "4.00 mA");
    for (int f = 0; f < kQualityFields; ++f)
        EXPECT_FALSE(QualityColour(static_cast<QualityField>(f), ch.s, ch.st.m_quality).has_value());
}

TEST(SensorTile, OfflineChannelKeepsItsLabelAndValues)
{
    Channel ch;
    ch.s.s_channelState = 1;
    // The lowest int32 value is shown as "N/A" followed by the unit, while settings state 1 keeps
    // the label.
    ch.st.m_reading = INT32_MIN;
    const SensorTileTexts t = SensorTileTextsOf(ch.s, ch.c, ch.st, true);
    EXPECT_EQ(t.label, "PreAmp: Methane 100.0 %LEL");
    EXPECT_EQ(t.reading, "N/A %LEL");
}

TEST(SensorTile, LabelTextsAreWindows1252)
{
    Channel ch;
    // The micro sign byte is converted to its two-byte UTF-8 form, and the unknown format puts
    // "N/A" where the range would be.
    SetFixedText(ch.s.s_sensorUnitName, "\xB5g/m3"); // micro sign
    ch.s.s_sensorFormat = 7;                         // no such format
    const SensorTileTexts t = SensorTileTextsOf(ch.s, ch.c, ch.st, true);
    EXPECT_EQ(t.label, "PreAmp: Methane N/A \xC2\xB5g/m3");
}

// Each quality field has its own bits: stable ADC level in bits 0 to 2, noise in bits 3 and 4, LEL
// ADC in bits 8 to 10, and LEL noise in bits 11 and 12. ADC levels have eight colours and noise
// levels four.
TEST(SensorTile, QualityColours)
{
    const Rgb adc[8] = {{0, 255, 0},   {255, 255, 0}, {255, 0, 255}, {255, 0, 64},
                        {192, 128, 0}, {255, 165, 0}, {255, 0, 0},   {255, 0, 0}};
    const Rgb noise[4] = {{0, 255, 0}, {255, 255, 0}, {255, 165, 0}, {255, 0, 0}};
    Channel ch;
    ch.s.s_sensorHead = 2;
    for (int level = 0; level < 8; ++level) {
        // This packs one level into all four fields; for level 5 that is 5 | 1<<3 | 5<<8 | 1<<11 =
        // 0x0D0D, with the noise fields taking level & 3 = 1.
        const auto quality = static_cast<uint16_t>(level | (level & 3) << 3 | level << 8 | (level & 3) << 11);
        SCOPED_TRACE(level);
        EXPECT_EQ(QualityColour(QUALITY_STABLE_ADC, ch.s, quality), adc[level]);
        EXPECT_EQ(QualityColour(QUALITY_NOISE, ch.s, quality), noise[level & 3]);
        EXPECT_EQ(QualityColour(QUALITY_LEL_ADC, ch.s, quality), adc[level]);
        EXPECT_EQ(QualityColour(QUALITY_LEL_NOISE, ch.s, quality), noise[level & 3]);
    }
    // Levels come from their own bits only.
    EXPECT_EQ(QualityColour(QUALITY_STABLE_ADC, ch.s, 0x0005), adc[5]);
    // 0x0010 sets only bit 4, so the noise level is 2.
    EXPECT_EQ(QualityColour(QUALITY_NOISE, ch.s, 0x0010), noise[2]);
    // 0x0300 gives LEL ADC level 3.
    EXPECT_EQ(QualityColour(QUALITY_LEL_ADC, ch.s, 0x0300), adc[3]);
    EXPECT_EQ(QualityColour(QUALITY_LEL_NOISE, ch.s, 0x1800), noise[3]);
    // With head 0, the LEL fields have no colour for any quality value.
    ch.s.s_sensorHead = 0;
    EXPECT_FALSE(QualityColour(QUALITY_LEL_ADC, ch.s, 0x0300).has_value());
    EXPECT_FALSE(QualityColour(QUALITY_LEL_NOISE, ch.s, 0x1800).has_value());
}
