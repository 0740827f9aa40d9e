// The communication tests: the Modbus loop-back request and its checks, the card slot texts from
// the pins, and both against the simulated main board (a loop-back run to its end, a scripted
// failure, the card slot pins driven and read back, the MAC address after code 18).
#include <gtest/gtest.h>

#include <cstring>

#include "hwtest/CommunicationTests.h"
#include "hwtest/MainTestCommand.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"
#include "test/hwtest/HwTestRig.h"

namespace {

// Copies the four bytes at `offset` into a local word with memcpy, so the read needs no alignment
// and comes out in the host's byte order. Offset 28 holds the message size and offset 32 the
// iteration count.
uint32_t U32At(const MAIN_TEST_COMMAND& r, std::size_t offset)
{
    uint32_t v;
    std::memcpy(&v, r.m_bytes + offset, 4);
    return v;
}

TEST(CommunicationTests, ModbusMessageSizeUpToTheBoardsMaximum)
{
    // A null `message` means the request is built, and `sentIterations` is the count it must
    // carry. A non-null `message` is the refusal text expected.
    struct Row {
        uint8_t state;
        uint32_t size, iterations;
        const char* message;
        uint32_t sentIterations;
    };
    // The maximum is always passed as 256. A size of 0 is refused and 257 is one too many, while
    // 256 itself passes. A board already testing gets a request with 0 iterations, so the same
    // button stops the run. A board that has passed gets a fresh run with all 100 iterations.
    const Row rows[] = {
        {MODBUS_TEST_IDLE, 0, 100, "Message size not set.", 0},
        {MODBUS_TEST_IDLE, 256, 100, nullptr, 100},
        {MODBUS_TEST_IDLE, 257, 100, "Maximum message size is 256.", 0},
        {MODBUS_TEST_TESTING, 64, 100, nullptr, 0}, // the button stops a running test
        {MODBUS_TEST_PASSED, 64, 100, nullptr, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.state) << " " << r.size);
        const auto request = ModbusButtonRequest(r.state, 256, r.size, r.iterations);
        if (r.message) {
            // A refused request must be the error side, and its message is checked before the row
            // is left.
            ASSERT_FALSE(request);
            EXPECT_EQ(request.Error().Message(), r.message);
            continue;
        }
        ASSERT_TRUE(request);
        EXPECT_EQ(request->m_bytes[0], MAIN_TEST_MODBUS_LOOPBACK);
        EXPECT_EQ(U32At(*request, 28), r.size);
        // Zero iterations is the stop form of the loop-back request, as the MainTestCommand rows
        // also show with a size of 256 and no count.
        EXPECT_EQ(U32At(*request, 32), r.sentIterations);
    }
    // The button reads "Stop" only while a test runs; a finished test offers "Test" again.
    EXPECT_EQ(ModbusButtonText(MODBUS_TEST_TESTING), "Stop");
    EXPECT_EQ(ModbusButtonText(MODBUS_TEST_PASSED), "Test");
}

TEST(CommunicationTests, CardSlotStatusFirstMatchWins)
{
    // Rows are tried in order and the first match wins. With bits 0 and 5 both in, "No Card" wins
    // over the sensor or relay text either bit alone would give. With the out-of-reset output low,
    // "Card is Reset" wins whatever the inputs. With boot raised, "Bootloader" is shown with or
    // without input bit 0.
    constexpr uint32_t kOutOfReset = 1u << 10, kBoot = 1u << 11;
    struct Row {
        uint32_t outputPins, inputPins;
        const char* text;
    };
    const Row rows[] = {
        {kOutOfReset, 1u << 0 | 1u << 5, "No Card"},
        {0, 1u << 0, "Card is Reset"},
        {kOutOfReset | kBoot, 1u << 0, "Bootloader"},
        {kOutOfReset | kBoot, 0, "Bootloader"},
        {kOutOfReset, 1u << 0, "Sensor Card"},
        {kOutOfReset, 1u << 5, "Relay Card"},
        {kOutOfReset, 0, "Wireless Card"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CardSlotStatusText(ReadCardSlotView(r.outputPins, r.inputPins)), r.text)
            << std::hex << r.outputPins << " " << r.inputPins;
    // The value 5 shifted up from bit 7 is read back as slot 5. With kOutOfReset clear the view
    // reports reset held, and the kBoot bit sets bootloader.
    const CardSlotView v = ReadCardSlotView(5u << 7 | kBoot, 0);
    EXPECT_EQ(v.slot, 5);
    EXPECT_TRUE(v.reset);
    EXPECT_TRUE(v.bootloader);
}

// The fatal assertions here end only this helper, not the calling test; gtest still records them
// as failures.
void Send(CDevice& device, const MAIN_TEST_COMMAND& request)
{
    ASSERT_TRUE(device.Write(CMD_MAIN_TEST, request));
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return !device.IsPending(CMD_MAIN_TEST); }));
}

// EXPECT rather than ASSERT because the helper returns a value. On a time-out it returns whatever
// diagnostics image the device holds.
MAIN_DIAGNOSTICS Diagnostics(CDevice& device)
{
    device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return !device.IsPending(CMD_READ_MAIN_DIAGNOSTICS); }));
    return device.Read(&DeviceImage::mainDiagnostics);
}

TEST(CommunicationTests, TheSimulatedBoardLoopsBackAndFailsWhenTold)
{
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "passing");
        CBoardRig rig(BoardKind::Main);
        ASSERT_TRUE(rig.WaitReady());
        // The failure flag is set before the request is built, so the whole run sees it.
        rig.Board().Edit([&](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::Modbus, failing); });
        CDevice& device = rig.Device();
        const MAIN_DIAGNOSTICS before = Diagnostics(device);
        // The request is built from the board's own reported state and maximum. The size is that
        // maximum and the run asks for 40 iterations.
        auto request = ModbusButtonRequest(before.m_modbusTestState, before.m_modbusMaxMessageSize,
                                           before.m_modbusMaxMessageSize, 40);
        ASSERT_TRUE(request);
        Send(device, *request);
        // Each poll issues a fresh diagnostics read, so the state seen is the board's current one
        // and not a cached copy.
        EXPECT_TRUE(CBoardRig::WaitUntil([&] { return Diagnostics(device).m_modbusTestState != MODBUS_TEST_TESTING; }));
        const MAIN_DIAGNOSTICS after = Diagnostics(device);
        EXPECT_EQ(ModbusTestStateText(after.m_modbusTestState), failing ? "Failure" : "Test Passed");
        // The scripted failure stops the run after 20 of the 40 iterations, while a passing run
        // completes all 40.
        EXPECT_EQ(after.m_modbusIterationsDone, failing ? 20u : 40u);
        EXPECT_EQ(after.m_modbusMessageSize, 256);
    }
}

TEST(CommunicationTests, CardSlotPinsFollowTheRequestsAndTheMacComesAfterCode18)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    CDevice& device = rig.Device();
    // Reads the status image the poller keeps updated, without asking for a read. Repeated calls
    // therefore see pin changes as the poller brings them in.
    auto view = [&] {
        const MAIN_STATUS s = device.Read(&DeviceImage::mainStatus);
        return ReadCardSlotView(s.m_outputPins, s.m_inputPins);
    };
    // Sends the request and then polls the pin view until `shown` holds, returning false if the
    // rig's 5 s limit passes first.
    auto statusAfter = [&](const MAIN_TEST_COMMAND& request, const std::function<bool(const CardSlotView&)>& shown) {
        Send(device, request);
        return CBoardRig::WaitUntil([&] { return shown(view()); });
    };
    // Slot 3 (the fourth) holds a sensor card, slot 2 a relay card, slot 4 nothing.
    EXPECT_TRUE(statusAfter(SelectCardSlotRequest(2), [](auto& v) { return v.slot == 2; }));
    EXPECT_EQ(CardSlotStatusText(view()), "Relay Card");
    EXPECT_TRUE(statusAfter(SelectCardSlotRequest(4), [](auto& v) { return v.slot == 4; }));
    EXPECT_EQ(CardSlotStatusText(view()), "No Card");
    // Slot 3 stays selected for the reset and boot steps that follow, so every text below comes
    // from its sensor card.
    EXPECT_TRUE(statusAfter(SelectCardSlotRequest(3), [](auto& v) { return v.slot == 3; }));
    // Reset is held and then released before boot is raised. The reset check comes first in
    // CardSlotStatusText and would otherwise hide "Bootloader".
    EXPECT_TRUE(statusAfter(MainTestRequest(MAIN_TEST_CARD_RESET_HOLD), [](auto& v) { return v.reset; }));
    EXPECT_EQ(CardSlotStatusText(view()), "Card is Reset");
    EXPECT_TRUE(statusAfter(MainTestRequest(MAIN_TEST_CARD_RESET_RELEASE), [](auto& v) { return !v.reset; }));
    EXPECT_TRUE(statusAfter(MainTestRequest(MAIN_TEST_CARD_BOOT_RAISE), [](auto& v) { return v.bootloader; }));
    EXPECT_EQ(CardSlotStatusText(view()), "Bootloader");
    EXPECT_TRUE(statusAfter(MainTestRequest(MAIN_TEST_CARD_BOOT_LOWER), [](auto& v) { return !v.bootloader; }));
    // With reset released and boot lowered, the slot's real card shows through again.
    EXPECT_EQ(CardSlotStatusText(view()), "Sensor Card");

    // Before code 18 is sent, the diagnostics carry an all-zero MAC address. The IP address and
    // card slot types are already filled in.
    const MAIN_DIAGNOSTICS before = Diagnostics(device);
    EXPECT_EQ(MacAddressText(before.m_macAddress), "00:00:00:00:00:00");
    EXPECT_EQ(Ipv4Text(before.m_ipAddress), "127.0.0.1");
    // The type table agrees with the pins: index 2 is the slot that showed "Relay Card" above.
    EXPECT_EQ(CardSlotTypeText(before.m_cardSlotTypes[2]), "Relay");
    Send(device, MainTestRequest(MAIN_TEST_READ_MAC_ADDRESS));
    // Send waits only until the command is no longer pending. The fresh diagnostics read after it
    // is what brings the new address in.
    EXPECT_EQ(MacAddressText(Diagnostics(device).m_macAddress), "02:4F:4C:00:01:17");
}

} // namespace
