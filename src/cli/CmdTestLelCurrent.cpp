// test lel-current: the LEL current control of a sensor card ("Test Sensor PCB LEL Current
// Control", no test mode). Shows the PID settings of the card's hardware settings; --save
// stores the settings in use ("Save PID"), --defaults restores the defaults ("Default PID"),
// --read shows the ten samples of each sensor: time, PWM and current, as the lists do.
#include "cli/TestBackend.h"
#include "hwtest/LelCurrent.h"
#include "protocol/Device.h"

namespace {

class CLelCurrentJob final : public ITestJob {
public:
    CLelCurrentJob(bool read, bool save, bool defaults) : m_read(read), m_save(save), m_defaults(defaults) {}

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_SENSOR)
            return CError("the LEL current control is on a sensor card");
        return uint32_t{TEST_MODE_NONE};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        auto settings = [&] { return LelPidSettingsOf(device.Read(&DeviceImage::sensorHardwareSettings)); };
        auto read = [&](uint8_t command) {
            return run.Request(command, [&] {
                device.RequestRead(command);
                return true;
            });
        };
        auto show = [&] {
            const LelPidSettings s = settings();
            run.Show("PID Sample Interval", static_cast<long long>(s.interval));
            run.Show("Proportional Gain", static_cast<long long>(s.proportionalGain));
            run.Show("Intergral Gain", static_cast<long long>(s.integralGain));
            run.Show("Derivative Gain", static_cast<long long>(s.derivativeGain));
            run.Show("Proportional Limit", static_cast<long long>(s.proportionalLimit));
            run.Show("Intergral Limit", static_cast<long long>(s.integralLimit));
            run.Show("Derivative Limit", static_cast<long long>(s.derivativeLimit));
        };
        if (!read(CMD_READ_SENSOR_HARDWARE_SETTINGS))
            return CLI_FAILED;
        show();
        // The acknowledge has the hardware settings read again; the request waits for both.
        auto send = [&](LelCurrentCode code) {
            return run.Request(CMD_SET_LEL_CURRENT, [&] { return device.Write(CMD_SET_LEL_CURRENT, LelCurrentRequest(code, settings())); }) &&
                   read(CMD_READ_SENSOR_HARDWARE_SETTINGS);
        };
        if (m_defaults && !send(LEL_CURRENT_DEFAULTS))
            return CLI_FAILED;
        if (m_save && !send(LEL_CURRENT_SAVE))
            return CLI_FAILED;
        show();
        if (m_read) {
            if (!read(CMD_READ_LEL_CURRENT_STATUS))
                return CLI_FAILED;
            const LEL_CURRENT_STATUS status = device.Read(&DeviceImage::lelCurrentStatus);
            const int32_t interval = settings().interval;
            for (int sensor = 0; sensor < kLelSensors; ++sensor) {
                for (int sample = 0; sample < kLelSamples; ++sample) {
                    const LelSampleRow row = LelSampleTexts(status, sensor, sample, interval);
                    const std::string label = "Sensor " + std::to_string(sensor + 1) + " " + std::to_string(sample);
                    run.ShowLine(label, "Time " + row.time + " PWM " + row.pwm + " Current " + row.current,
                                 "\"time\":" + row.time + ",\"pwm\":" + row.pwm + ",\"current\":" + row.current);
                }
            }
        }
        return run.Hold() ? run.End() : CLI_FAILED;
    }

private:
    bool m_read, m_save, m_defaults;
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    const bool read = args.Flag("--read"), save = args.Flag("--save"), defaults = args.Flag("--defaults");
    if (save && defaults)
        return CError("--save and --defaults exclude each other");
    return std::unique_ptr<ITestJob>(std::make_unique<CLelCurrentJob>(read, save, defaults));
}

} // namespace

OLVANE_TEST_BACKEND("lel-current",
                    "[--read] [--save | --defaults]   sensor card: PID settings; --read the samples of each sensor",
                    Parse);
