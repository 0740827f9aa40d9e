// test card-slots: the card slot test ("Test Main PCB Card Slots") of the main board: selects
// --slot, drives the slot's reset and boot pins as --reset and --bootloader ask, and shows the
// selected slot, its pins and what sits in every slot.
#include "cli/CliBoardTest.h"
#include "cli/TestBackend.h"
#include "hwtest/CommunicationTests.h"
#include "hwtest/MainTestCommand.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

namespace {

// Each option is optional, and one left unset leaves that setting as the board has it. --slot is
// 1-based on the command line, but the request and CardSlotView.slot are 0-based, so the code
// subtracts 1 going out and adds 1 when showing.
class CCardSlotsJob final : public ITestJob {
public:
    CCardSlotsJob(std::optional<uint32_t> slot, std::optional<bool> reset, std::optional<bool> boot)
        : m_slot(slot), m_reset(reset), m_boot(boot)
    {
    }

    // Any board other than a main board is refused before a test mode is entered.
    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN)
            return CError("the card slot test is for a main board");
        return uint32_t{TEST_MODE_CARD_SLOTS};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        // Decodes the slot, reset and boot state from the output and input pins in the last main
        // status read.
        auto view = [&] {
            const MAIN_STATUS s = device.Read(&DeviceImage::mainStatus);
            return ReadCardSlotView(s.m_outputPins, s.m_inputPins);
        };
        // One request and the board's pins following it (the dialog reads them back after 100 ms).
        auto drive = [&](const MAIN_TEST_COMMAND& request, const std::function<bool(const CardSlotView&)>& shown) {
            // Sends the request, then waits up to ten board ticks for the pins to match. Wait also
            // returns true on timeout, so the check after the three drives catches pins that never
            // followed.
            return run.Request(CMD_MAIN_TEST, [&] { return device.Write(CMD_MAIN_TEST, request); }) &&
                   run.Wait(kBoardTestTick * 10, [&] { return shown(view()); }) && Show(run, view());
        };
        // Shows the state before anything is changed.
        if (!Show(run, view()))
            return CLI_FAILED;
        // For example, --slot 3 sends SelectCardSlotRequest(2) and waits until the view reports
        // slot 2.
        if (m_slot && !drive(SelectCardSlotRequest(*m_slot - 1), [&](auto& v) { return v.slot == int(*m_slot - 1); }))
            return CLI_FAILED;
        if (m_reset && !drive(MainTestRequest(*m_reset ? MAIN_TEST_CARD_RESET_HOLD : MAIN_TEST_CARD_RESET_RELEASE),
                              [&](auto& v) { return v.reset == *m_reset; }))
            return CLI_FAILED;
        if (m_boot && !drive(MainTestRequest(*m_boot ? MAIN_TEST_CARD_BOOT_RAISE : MAIN_TEST_CARD_BOOT_LOWER),
                             [&](auto& v) { return v.bootloader == *m_boot; }))
            return CLI_FAILED;
        // Checks all three requested states together after the last drive, because a later request
        // could undo an earlier one.
        const CardSlotView v = view();
        if ((m_slot && v.slot != int(*m_slot - 1)) || (m_reset && v.reset != *m_reset) ||
            (m_boot && v.bootloader != *m_boot))
            return run.Fail("the board's card slot pins did not follow the request");
        // Redraws the view during --hold; since lines print only on change, only changed pins
        // print.
        if (!run.Hold([&] { Show(run, view()); }))
            return CLI_FAILED;
        return run.End();
    }

private:
    // Reads the diagnostics record again on every call to get each slot's card type. It returns
    // false, and the test fails, if that read fails.
    bool Show(CTestRun& run, const CardSlotView& v)
    {
        CDevice& device = run.Device();
        if (!ReadTestRecord(run, CMD_READ_MAIN_DIAGNOSTICS))
            return false;
        const MAIN_DIAGNOSTICS d = device.Read(&DeviceImage::mainDiagnostics);
        run.Show("Card Slot", static_cast<long long>(v.slot + 1));
        run.Show("Reset", v.reset);
        run.Show("Bootloader", v.bootloader);
        run.Show("Card Slot Status", CardSlotStatusText(v));
        // One line per slot, labelled with the 1-based slot number.
        for (int slot = 0; slot < kCardSlotCount; ++slot)
            run.Show(std::to_string(slot + 1), std::string(CardSlotTypeText(d.m_cardSlotTypes[slot])));
        return true;
    }

    std::optional<uint32_t> m_slot;
    std::optional<bool> m_reset;
    std::optional<bool> m_boot;
};

// An absent option gives an empty optional, which leaves that pin alone. Only exactly "on" or
// "off" is accepted.
CResult<std::optional<bool>> OnOff(CCliArgs& args, std::string_view name)
{
    const auto text = args.Value(name);
    if (!text)
        return std::optional<bool>{};
    if (*text == "on" || *text == "off")
        return std::optional<bool>(*text == "on");
    return CError(std::string(name) + " takes on or off, not '" + *text + "'");
}

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    const auto slot = TestCountOption(args, "--slot", 1, kCardSlotCount);
    if (!slot)
        return slot.Error();
    const auto reset = OnOff(args, "--reset");
    if (!reset)
        return reset.Error();
    const auto boot = OnOff(args, "--bootloader");
    if (!boot)
        return boot.Error();
    return std::unique_ptr<ITestJob>(std::make_unique<CCardSlotsJob>(*slot, *reset, *boot));
}

} // namespace

OLVANE_TEST_BACKEND("card-slots",
                    "[--slot N] [--reset on|off] [--bootloader on|off]   card slot N (1..8) selected,\n"
                    "      held in reset / its boot pin raised; prints every slot's state",
                    Parse);
