// test mcu-pins: the MCU pin test of every board ("Set MCU Pins"): sets the output pins of
// --mask to the levels of --value, then shows every output pin's check box and the input pins
// as the board reports them.
#include <cstdio>

#include "cli/TestBackend.h"
#include "hwtest/LedTest.h"
#include "hwtest/McuPinTest.h"
#include "protocol/Device.h"

namespace {

class CMcuPinsJob final : public ITestJob {
public:
    CMcuPinsJob(std::optional<uint32_t> value, std::optional<uint32_t> mask) : m_value(value), m_mask(mask) {}

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (McuPinCheckBoxes(deviceType).empty())
            return CError("the MCU pin test is for a main board, a relay card or a sensor card");
        return uint32_t{TEST_MODE_MCU_PINS};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        const uint32_t type = run.DeviceType();
        // Builds the mask of this board's output pins from its check boxes; boxes on bits 3 and
        // 11, for example, give 0x808.
        uint32_t outputs = 0;
        for (const McuPinCheckBox& box : McuPinCheckBoxes(type))
            outputs |= 1u << box.bit;
        auto show = [&] {
            const uint32_t out = ReportedOutputPins(device, type);
            for (const McuPinCheckBox& box : McuPinCheckBoxes(type))
                run.Show(box.text, (out >> box.bit & 1) != 0);
            const uint32_t in = ReportedInputPins(device, type);
            // Only input bits that have a label for this board type are shown.
            for (int bit = 0; bit < 32; ++bit)
                if (const std::string_view label = McuInputPinLabel(type, bit); !label.empty())
                    run.Show("Input " + std::string(label), (in >> bit & 1) != 0);
        };
        if (m_mask) {
            // Refused before anything is sent. With outputs 0x808, --mask 0x1800 leaves 0x1000,
            // which is reported as naming pins that are not outputs.
            if (const uint32_t other = *m_mask & ~outputs) {
                char text[96];
                std::snprintf(text, sizeof text, "--mask 0x%X names pins that are not outputs of this board (0x%X)", other,
                              outputs);
                return run.Fail(text);
            }
            // Only the masked pins are compared: --value 0xFFFF --mask 0x800 expects bit 11 set
            // and ignores every other pin.
            const uint32_t wanted = *m_value & *m_mask;
            if (!run.Request(CMD_SET_MCU_PINS, [&] { return SendMcuPins(device, *m_value, *m_mask); }) ||
                !run.Wait(kOutputReadBack, [&] { return (ReportedOutputPins(device, type) & *m_mask) == wanted; }))
                return CLI_FAILED;
            show();
            // Wait returns true on timeout too, so the pins are compared once more before the test
            // passes.
            if ((ReportedOutputPins(device, type) & *m_mask) != wanted)
                return run.Fail("the board did not set its pins as asked");
        } else {
            show();
        }
        // Passing show to Hold makes input changes print during --hold.
        return run.Hold(show) ? run.End() : CLI_FAILED;
    }

private:
    std::optional<uint32_t> m_value;
    std::optional<uint32_t> m_mask;
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    const auto valueText = args.Value("--value");
    const auto maskText = args.Value("--mask");
    // Parse accepts both options or neither, so Run can use *m_value whenever m_mask is set.
    if (valueText.has_value() != maskText.has_value())
        return CError("--value and --mask go together: the pins of the mask take the levels of the value");
    std::optional<uint32_t> value, mask;
    if (valueText) {
        value = ParseTestHex(*valueText);
        mask = ParseTestHex(*maskText);
        if (!value || !mask)
            return CError("--value and --mask take pin bits in hexadecimal, e.g. --value 800 --mask 800");
    }
    return std::unique_ptr<ITestJob>(std::make_unique<CMcuPinsJob>(value, mask));
}

} // namespace

OLVANE_TEST_BACKEND("mcu-pins", "[--value HEX --mask HEX]   the pins of the mask take the value's levels",
                    Parse);
