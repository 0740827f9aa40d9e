// The output tests against the simulated boards, each in its test mode: LED bits, the relay
// card's relay byte, the system relays' 9-byte form (only present relays activated), the MCU
// pins' value and mask, and what the boards report back.
#include <gtest/gtest.h>

#include <cstring>

#include "hwtest/LedTest.h"
#include "hwtest/McuPinTest.h"
#include "hwtest/RelayTest.h"
#include "hwtest/TestModeSession.h"
#include "protocol/Device.h"
#include "test/hwtest/HwTestRig.h"

namespace {

using namespace std::chrono_literals;

// Copies a T out of the payload at offset without assuming alignment. A payload too short for it
// yields a zero T, so the comparison fails instead of reading past the end.
template <class T> T At(const std::vector<uint8_t>& p, std::size_t offset)
{
    T v{};
    if (p.size() >= offset + sizeof v)
        std::memcpy(&v, p.data() + offset, sizeof v);
    return v;
}

TEST(OutputTests, LedBitsGoOutAsGivenAndTheBoardShowsItsThreeLeds)
{
    const struct {
        BoardKind kind;
        uint32_t bits;
        uint8_t shown;
    } rows[] = {
        {BoardKind::Relay, LED_HEARTBEAT | LED_COMMUNICATION, 5},
        {BoardKind::Main, LEDS_ALL_ON, 7},
        {BoardKind::Sensor, LED_FAULT, 2},
        {BoardKind::Relay, LEDS_ALL_OFF, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(BoardKindName(row.kind)) + " " + std::to_string(row.bits));
        // CModeRig puts the board into the given test mode. Ready must hold before anything is
        // sent.
        CModeRig m(row.kind, TEST_MODE_LEDS);
        ASSERT_TRUE(m.Ready());
        // ReportedLeds needs the device type to know which status record to read.
        const uint32_t type = m.rig.Device().DeviceType();
        ASSERT_TRUE(SendLeds(m.rig.Device(), row.bits));
        // The running board lights some of them itself: the request must have been answered.
        EXPECT_TRUE(CBoardRig::WaitUntil([&] {
            return !m.rig.Device().IsPending(CMD_SET_LEDS) && ReportedLeds(m.rig.Device(), type) == row.shown;
        }))
            << int(ReportedLeds(m.rig.Device(), type));
        // A fresh rig has received exactly one LED payload, whose first four bytes are the bits
        // unchanged.
        const auto sent = ReceivedPayloads(m.rig.Board(), CMD_SET_LEDS);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(At<uint32_t>(sent[0], 0), row.bits);
    }
}

TEST(OutputTests, CardRelayListsMakeTheRelayByte)
{
    CModeRig m(BoardKind::Relay, TEST_MODE_RELAYS);
    ASSERT_TRUE(m.Ready());
    CCardRelayTest test(m.rig.Device());
    EXPECT_EQ(test.Shown(), 0);
    struct Step {
        const char* what;
        std::function<bool()> act;
        uint8_t byte;
    };
    // List n maps to bit n-1. List 3 gives 0x04, adding list 1 gives 0x05, and clearing list 3
    // leaves 0x01.
    const Step steps[] = {
        {"list 3 Activated", [&] { return test.Select(3, true); }, 0x04},
        {"list 1 Activated", [&] { return test.Select(1, true); }, 0x05},
        {"list 3 Inactive", [&] { return test.Select(3, false); }, 0x01},
        {"Activate All", [&] { return test.ActivateAll(); }, 0xFF},
        {"Deactivate All", [&] { return test.DeactivateAll(); }, 0x00},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.act());
        // Shown changes as soon as the step is taken. The wait then checks that the board's relay
        // status catches up.
        EXPECT_EQ(test.Shown(), step.byte) << "shown at once";
        EXPECT_TRUE(CBoardRig::WaitUntil(
            [&] { return m.rig.Device().Read(&DeviceImage::relayStatus).m_relayStates == step.byte; }));
        const auto sent = ReceivedPayloads(m.rig.Board(), CMD_SET_RELAYS);
        ASSERT_FALSE(sent.empty());
        // The relay byte goes out followed by three zero bytes.
        EXPECT_EQ(sent.back(), (std::vector<uint8_t>{step.byte, 0, 0, 0})) << "the 4-byte form";
    }
    // Select reports false when the relay already has that state. Relay 2 is off after Deactivate
    // All, so nothing is sent and the count stays at five.
    EXPECT_FALSE(test.Select(2, false)) << "no change, nothing sent";
    EXPECT_EQ(ReceivedPayloads(m.rig.Board(), CMD_SET_RELAYS).size(), std::size(steps));
    EXPECT_STREQ(RelayStateText(true), "Activated");
    EXPECT_STREQ(RelayStateText(false), "Inactive");
}

TEST(OutputTests, SystemRelayNamesAndNumbers)
{
    const struct {
        const char* text;
        std::optional<int> bit;
    } rows[] = {
        {"6-1:", 40}, {"6-1", 40}, {"1-1", 0},  {"8-8:", 63},          {"63", 63},
        {"0", 0},     {"64", {}},  {"0-1", {}}, {"9-1", {}},           {"1-9", {}},
        {"6-", {}},   {"-1", {}},  {"", {}},    {"six", {}},           {"6-1::", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseSystemRelay(row.text), row.bit);
    }
    EXPECT_EQ(SystemRelayLabel(40), "6-1:");
    EXPECT_EQ(SystemRelayLabel(63), "8-8:");
    // Main relay indexes are zero-based and their labels one-based: index 3 is R4.
    EXPECT_EQ(MainRelayLabel(3), "R4:");
    EXPECT_EQ(ParseMainRelay("R2"), 1);
    EXPECT_EQ(ParseMainRelay("R5"), std::nullopt);
}

TEST(OutputTests, ActivateAllSwitchesOnlyTheSystemRelaysTheBoardHas)
{
    // The simulated main board has relay cards in slots 3 and 7: system relays 16..23, 48..55.
    constexpr uint64_t kPresent = 0x00FF0000'00FF0000ull;
    CModeRig m(BoardKind::Main, TEST_MODE_RELAYS);
    ASSERT_TRUE(m.Ready());
    CSystemRelayTest test(m.rig.Device());
    // Present stays zero until the requested diagnostics arrive, which the wait relies on.
    test.RequestDiagnostics();
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return test.Present() != 0; }));
    EXPECT_EQ(test.Present(), kPresent);

    // 6-1 is bit 40, outside the present mask, so the selection is refused and no relay request
    // goes out.
    EXPECT_FALSE(test.SelectSystem(*ParseSystemRelay("6-1"), true)) << "slot 6 holds a sensor card";
    EXPECT_TRUE(ReceivedPayloads(m.rig.Board(), CMD_SET_RELAYS).empty());

    ASSERT_TRUE(test.ActivateAll());
    auto sent = ReceivedPayloads(m.rig.Board(), CMD_SET_RELAYS);
    // Re-reads the received payloads on each poll until ActivateAll's request has reached the
    // board.
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return !(sent = ReceivedPayloads(m.rig.Board(), CMD_SET_RELAYS)).empty(); }));
    ASSERT_GE(sent[0].size(), 9u);
    // The first eight bytes are the system relay mask, limited to present relays. Byte 8 carries
    // the main relays.
    EXPECT_EQ(At<uint64_t>(sent[0], 0), kPresent) << "absent relays stay off";
    EXPECT_EQ(sent[0][8], kAllMainRelays);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] {
        const MAIN_STATUS s = m.rig.Device().Read(&DeviceImage::mainStatus);
        // Only the low four bits of the main relay states are checked.
        return s.m_systemRelayStates == kPresent && (s.m_mainRelayStates & 0x0F) == 0x0F;
    }));

    ASSERT_TRUE(test.SelectSystem(*ParseSystemRelay("3-2"), false));
    // 3-2 is bit (3-1)*8 + (2-1) = 17, so only that bit leaves the shown mask.
    EXPECT_EQ(test.ShownSystem(), kPresent & ~(uint64_t{1} << 17));
    ASSERT_TRUE(test.DeactivateAll());
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return m.rig.Device().Read(&DeviceImage::mainStatus).m_systemRelayStates == 0; }));
}

TEST(OutputTests, McuPinCheckBoxesSendTheirBitAsValueAndMask)
{
    const struct {
        BoardKind kind;
        const char* box;
        uint32_t bit;
    } rows[] = {
        {BoardKind::Main, "Cardslot Boot0", 0x800},
        {BoardKind::Main, "Com LED", 1u << 20},
        {BoardKind::Relay, "TP 22", 0x100},
        {BoardKind::Sensor, "Fail LED", 1u << 26},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        CModeRig m(row.kind, TEST_MODE_MCU_PINS);
        ASSERT_TRUE(m.Ready());
        CDevice& device = m.rig.Device();
        const uint32_t type = device.DeviceType();
        // The check box is found by its text. Its bit field is a pin index, turned into a mask
        // below.
        const auto boxes = McuPinCheckBoxes(type);
        const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const McuPinCheckBox& b) { return std::string(b.text) == row.box; });
        ASSERT_NE(box, boxes.end());
        const uint32_t bit = 1u << box->bit;
        EXPECT_EQ(bit, row.bit);
        // Starting from the opposite of the current state tests both transitions and ends where
        // the pin began.
        const bool wasOn = (ReportedOutputPins(device, type) & bit) != 0;
        // Checked, then cleared: each time only that pin changes.
        for (bool on : {!wasOn, wasOn}) {
            const uint32_t before = ReportedOutputPins(device, type);
            // The value is the bit or 0, and the mask is always the bit, so the board changes only
            // that pin.
            ASSERT_TRUE(SendMcuPins(device, on ? bit : 0, bit));
            EXPECT_TRUE(CBoardRig::WaitUntil([&] { return ((ReportedOutputPins(device, type) & bit) != 0) == on; }));
            // All other reported pins must be unchanged.
            EXPECT_EQ(ReportedOutputPins(device, type) & ~bit, before & ~bit);
            const auto sent = ReceivedPayloads(m.rig.Board(), CMD_SET_MCU_PINS);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(At<uint32_t>(sent.back(), 0), on ? bit : 0u);
            EXPECT_EQ(At<uint32_t>(sent.back(), 4), bit);
        }
    }
}

TEST(OutputTests, McuPinClicksInQuickSuccessionAllReachTheBoardAndAreReadBackOnce)
{
    CModeRig m(BoardKind::Main, TEST_MODE_MCU_PINS);
    ASSERT_TRUE(m.Ready());
    CDevice& device = m.rig.Device();
    CMcuPinTest test(device, device.DeviceType());
    // A fixed t0 is passed to Set and ReadBackDue, so the timing checks do not depend on how long
    // the test runs.
    const auto t0 = CMcuPinTest::Clock::now();
    EXPECT_FALSE(test.ReadBackDue(t0)) << "nothing clicked";
    // "Cardslot Boot0", then "Modbus Master DE" before the first has gone out.
    ASSERT_TRUE(test.Set(11, true, t0));
    // Pin 11 gives 0x800 and pin 12 gives 0x1000. The last payload carries both, 0x1800, in value
    // and mask, so the second click did not lose the first.
    ASSERT_TRUE(test.Set(12, true, t0));
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return (test.Outputs() & 0x1800) == 0x1800; }));
    const auto sent = ReceivedPayloads(m.rig.Board(), CMD_SET_MCU_PINS);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(At<uint32_t>(sent.back(), 0), 0x1800u);
    EXPECT_EQ(At<uint32_t>(sent.back(), 4), 0x1800u);
    // The read back is due once the board reports both pins, and is reported only once.
    EXPECT_TRUE(test.ReadBackDue(t0)) << "the board reports both pins";
    EXPECT_FALSE(test.ReadBackDue(t0)) << "once";

    // A pin the board keeps low: read back after the bound all the same.
    m.rig.Board().Edit([](CBoardModel& b) { b.SetStatusScript({.main = [](MAIN_STATUS& s) { s.m_outputPins &= ~(1u << 13); }}); });
    ASSERT_TRUE(test.Set(13, true, t0));
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return !device.IsPending(CMD_SET_MCU_PINS); }));
    // With the pin never confirmed, the read back becomes due exactly kOutputReadBack after the
    // click, not 1 ms earlier.
    EXPECT_FALSE(test.ReadBackDue(t0 + kOutputReadBack - 1ms));
    EXPECT_TRUE(test.ReadBackDue(t0 + kOutputReadBack));
    EXPECT_EQ(test.Outputs() & (1u << 13), 0u);
}

} // namespace
