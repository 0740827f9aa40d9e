/*
 * Builds the texts and quality colours of one sensors-pane tile from a channel's settings,
 * calibration and status records. SensorTileTextsOf joins the label, the state from StateText, and
 * the reading fields. It fills the reading fields only when the settings state is not 0.
 * QualityColour unpacks bit fields of the status quality word into the tables of AdcLevelColour
 * and NoiseLevelColour. Nothing is stored between calls.
 */
#include "panes/SensorTile.h"

#include <array>

#include "config/Cp1252.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"

namespace {

// Heads with codes up to and including this one are calibrated on the board (CalibratedOnBoard).
// Only this head also gets LEL ADC and LEL noise values.
constexpr uint8_t kHeadRwgb = 2;
constexpr uint8_t kLiveOnline = 2, kLiveFail = 4;

std::string BoardText(const char* field, std::size_t size) { return Cp1252ToUtf8(FixedText(field, size)); }

// PreAmp, Oxygen and RWGB heads are calibrated by the board itself; the others need nothing.
bool CalibratedOnBoard(uint8_t head) { return head <= kHeadRwgb; }

std::string StateText(const CHANNEL_STATUS& st, const CHANNEL_SETTINGS& s, const CHANNEL_CALIBRATION& c, bool mainBoard)
{
    const uint8_t state = st.m_channelState;
    // Only states 2 and 4 get a composed text. Every other state uses ChannelStatusText's wording.
    if (state != kLiveOnline && state != kLiveFail)
        return std::string(ChannelStatusText(state)); // 1 and unknown states read empty
    std::string text;
    // Fail wins over alarms and calibration. The buzzer and strobe suffixes below still apply to
    // it, giving for example "Fail buzzer strobe".
    if (state == kLiveFail) {
        text = "Fail";
    } else if (mainBoard && st.m_alarms) {
        text = "Alarm";
        // Alarm bits 0..2 are shown as numbers 1..3, so m_alarms 0b101 reads "Alarm 1 3". If only
        // higher bits are set, the text is plain "Alarm".
        for (int bit = 0; bit < 3; ++bit)
            if (st.m_alarms & (1u << bit))
                text += " " + std::to_string(bit + 1);
    } else {
        // A calibration flag counts only for heads the board calibrates. Any other head in state 2
        // with no alarms reads "Online".
        const bool needAir = CalibratedOnBoard(s.s_sensorHead) && c.s_freshAirCalibrated == 0;
        const bool needGas = CalibratedOnBoard(s.s_sensorHead) && c.s_calibratedGasCalibrated == 0;
        if (needAir)
            text = needGas ? "Need Air/Gas Calibration" : "Need Air Calibration";
        else if (needGas)
            text = "Need Gas Calibration";
        else
            text = "Online";
    }
    if (mainBoard && st.m_buzzer)
        text += " buzzer";
    if (mainBoard && st.m_strobe)
        text += " strobe";
    return text;
}

} // namespace

// The board stops counting noise at 255, so 255 cannot be told from a larger count.
std::string NoiseText(uint8_t noise) { return noise >= 255 ? ">255" : std::to_string(noise); }

SensorTileTexts SensorTileTextsOf(const CHANNEL_SETTINGS& s, const CHANNEL_CALIBRATION& c, const CHANNEL_STATUS& st,
                                  bool mainBoard)
{
    SensorTileTexts t;
    const std::string unit = BoardText(s.s_sensorUnitName, sizeof s.s_sensorUnitName);
    // Only settings states 1 and 2 get a label. Any other state leaves it empty.
    if (s.s_channelState == 1 || s.s_channelState == 2)
        t.label = std::string(HeadTypeShortName(s.s_sensorHead)) + ": " +
                  BoardText(s.s_sensorGasName, sizeof s.s_sensorGasName) + " " + RenderScaled(s.s_sensorRange, s.s_sensorFormat) +
                  " " + unit;
    t.state = StateText(st, s, c, mainBoard);
    // Settings state 0 leaves every reading field empty. Any other state fills them, and fills the
    // LEL fields only for RWGB heads.
    if (s.s_channelState != 0) {
        t.adc = std::to_string(st.m_adc);
        t.reading = RenderScaled(st.m_reading, s.s_sensorFormat) + " " + unit;
        t.stableAdc = std::to_string(st.m_stableAdc);
        t.noise = NoiseText(st.m_noise);
        if (s.s_sensorHead == kHeadRwgb) {
            t.lelAdc = std::to_string(st.m_lelAdc);
            t.lelNoise = NoiseText(st.m_lelNoise);
        }
    }
    // PWM and output are filled whatever the channel state.
    t.pwm = std::to_string(st.m_pwm);
    // The value is a microamp count. Passing format 3 lets RenderScaled show it with three
    // decimals, which is why the unit is mA.
    t.output = RenderScaled(st.m_outputMicroamps, 3) + " mA";
    return t;
}

Rgb AdcLevelColour(int level)
{
    static constexpr std::array<Rgb, 8> kColours{{{0, 255, 0},
                                                  {255, 255, 0},
                                                  {255, 0, 255},
                                                  {255, 0, 64},
                                                  {192, 128, 0},
                                                  {255, 165, 0},
                                                  {255, 0, 0},
                                                  {255, 0, 0}}};
    // The mask keeps every int, negatives included, inside the eight entries. Levels 6 and 7 share
    // one colour.
    return kColours[static_cast<std::size_t>(level) & 7];
}

Rgb NoiseLevelColour(int level)
{
    static constexpr std::array<Rgb, 4> kColours{{{0, 255, 0}, {255, 255, 0}, {255, 165, 0}, {255, 0, 0}}};
    // The mask keeps every int inside the four entries.
    return kColours[static_cast<std::size_t>(level) & 3];
}

// Bit fields of the quality word: bits 0-2 hold the stable ADC level, 3-4 the noise level, 8-10
// the LEL ADC level and 11-12 the LEL noise level. For example, quality 0x0D gives ADC level 5 and
// noise level 1.
std::optional<Rgb> QualityColour(QualityField field, const CHANNEL_SETTINGS& s, uint16_t quality)
{
    if (s.s_channelState == 0)
        return std::nullopt;
    switch (field) {
    case QUALITY_STABLE_ADC: return AdcLevelColour(quality & 7);
    case QUALITY_NOISE: return NoiseLevelColour((quality >> 3) & 3);
    case QUALITY_LEL_ADC:
        return s.s_sensorHead == kHeadRwgb ? std::optional(AdcLevelColour((quality >> 8) & 7)) : std::nullopt;
    case QUALITY_LEL_NOISE:
        return s.s_sensorHead == kHeadRwgb ? std::optional(NoiseLevelColour((quality >> 11) & 3)) : std::nullopt;
    }
    // Reached only by an int that names no QualityField.
    return std::nullopt;
}
