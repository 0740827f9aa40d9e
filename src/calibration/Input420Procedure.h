#pragma once
// CInput420Procedure: the 4-20 mA input calibration. The technician feeds 4 mA (then 20 mA)
// into the checked inputs and takes each one's present input count as that point; nothing
// reaches the board until Save().
#include <string_view>

#include "calibration/Procedure420.h"

class CInput420Procedure final : public C420Procedure {
public:
    explicit CInput420Procedure(CDevice& device);

    // The rows and the board's stored points; nothing is sent.
    void Open();
    // The set button: enabled while any row is checked, its text by the chosen point.
    bool CanTakePoint() const { return CheckedCount() > 0; }
    std::string_view TakePointText() const;
    // Each checked row's present input count becomes its value at the chosen point.
    void TakePoint();
    // Writes INPUT_420_CALIBRATION when a row in use differs from what the board holds; true
    // when it did.
    bool Save();
};
