#pragma once
// COutput420Procedure: the 4-20 mA output calibration. The board drives every checked output
// with that row's PWM value for the chosen point (operation 8) from the moment it is checked;
// the technician measures the loop and adjusts the value until it reads 4 mA (20 mA). The
// driving ends on every way out (Save(), End(), destruction); nothing is stored until Save().
#include <cstdint>

#include "calibration/Procedure420.h"

class COutput420Procedure final : public C420Procedure {
public:
    // What "Defaults" puts into the adjust dialog.
    static constexpr uint16_t kDefaultPwm4mA = 2979;
    static constexpr uint16_t kDefaultPwm20mA = 14895;

    explicit COutput420Procedure(CDevice& device);
    ~COutput420Procedure() override;

    // The rows and the board's stored points, then the first drive (no row checked yet: the
    // outputs run normally).
    void Open();
    bool CanAdjust() const { return CheckedCount() > 0; }
    // The value all checked rows share at each point, -1 where they differ or none is checked.
    int32_t SharedValue(Point420 point) const;
    // New values for every checked row; the board outputs the one for the chosen point at once.
    void Adjust(uint16_t at4mA, uint16_t at20mA);
    // Checks `rows` and gives each the value `pwm` at the chosen point, then drives them once
    // (olvane-cli's --pwm).
    void DriveAt(std::span<const int> rows, uint16_t pwm);
    // Ends the driving, then writes OUTPUT_420_CALIBRATION when a row in use differs from what
    // the board holds; true when it did.
    bool Save();
    // Ends the driving: operation 8 with no channel marked. A second call does nothing.
    void End();

protected:
    void Changed() override;

private:
    void Drive();

    bool m_opened = false;
    bool m_driving = false;
};
