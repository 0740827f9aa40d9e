// test leds: the LED test of every board ("Set LEDs"): shows the three check boxes, sets the
// LEDs to --set HEX and shows what the board reports half a second later at most.
#include <cstdio>

#include "cli/TestBackend.h"
#include "hwtest/LedTest.h"
#include "protocol/Device.h"

namespace {

// With no --set, the job only shows the LEDs and holds.
class CLedsJob final : public ITestJob {
public:
    explicit CLedsJob(std::optional<uint32_t> bits) : m_bits(bits) {}

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN && deviceType != DEVICE_TYPE_RELAY && deviceType != DEVICE_TYPE_SENSOR)
            return CError("the LED test is for a main board, a relay card or a sensor card");
        return uint32_t{TEST_MODE_LEDS};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        const uint32_t type = run.DeviceType();
        // One line per check box, each set from its bit in the LED byte the board reports.
        auto show = [&] {
            const uint8_t leds = ReportedLeds(device, type);
            for (const LedCheckBox& box : kLedCheckBoxes)
                run.Show(box.text, (leds & box.bit) != 0);
        };
        show();
        if (m_bits) {
            // Only kLedBits can be reported, so the expected value is masked: --set FFFFFFFF
            // expects exactly kLedBits. The unmasked bits are still what SendLeds sends.
            const uint32_t wanted = *m_bits & kLedBits;
            // The wait ends early once the report matches; if it times out it still returns true,
            // so the report is checked again below.
            if (!run.Request(CMD_SET_LEDS, [&] { return SendLeds(device, *m_bits); }) ||
                !run.Wait(kOutputReadBack, [&] { return ReportedLeds(device, type) == wanted; }))
                return CLI_FAILED;
            show();
            if (const uint8_t leds = ReportedLeds(device, type); leds != wanted) {
                // The message is built in a fixed 80-byte buffer with two hex numbers of at most
                // eight digits, so it fits.
                char text[80];
                std::snprintf(text, sizeof text, "the board reports LEDs 0x%X, not 0x%X", leds, wanted);
                return run.Fail(text);
            }
        }
        if (!run.Hold())
            return CLI_FAILED;
        return run.End();
    }

private:
    std::optional<uint32_t> m_bits;
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    std::optional<uint32_t> bits;
    if (const auto text = args.Value("--set")) {
        bits = ParseTestHex(*text);
        if (!bits)
            return CError("--set takes the LED bits in hexadecimal (1 Heartbeat, 2 Fault, 4 Communication), not '" +
                          *text + "'");
    }
    return std::unique_ptr<ITestJob>(std::make_unique<CLedsJob>(bits));
}

} // namespace

OLVANE_TEST_BACKEND("leds", "[--set HEX]   LEDs: bit 0 Heartbeat, 1 Fault, 2 Communication (FFFFFFFF all on)",
                    Parse);
