#pragma once
// CDlgAdjust420Output, "Adjust 4-20 Output": the PWM values of the checked outputs at 4 mA and
// at 20 mA. A value of -1 leaves its edit empty; "Defaults" puts in the firmware's defaults. OK
// checks the 4 mA edit first, then the 20 mA one, and stays open on a refusal.
#include <QDialog>
#include <cstdint>

#include "widgets/DlgPrompts.h"

class QLineEdit;
class QPushButton;

class CDlgAdjust420Output final : public QDialog {
    Q_OBJECT
public:
    CDlgAdjust420Output(int32_t at4mA, int32_t at20mA, DlgPrompts prompts, QWidget* parent = nullptr);

    // The accepted values.
    uint16_t At4mA() const { return m_at4mA; }
    uint16_t At20mA() const { return m_at20mA; }
    QLineEdit* Edit4mA() const { return m_edit4mA; }
    QLineEdit* Edit20mA() const { return m_edit20mA; }
    QPushButton* DefaultsButton() const { return m_defaults; }

    void accept() override;

private:
    DlgPrompts m_prompts;
    QLineEdit* m_edit4mA;
    QLineEdit* m_edit20mA;
    QPushButton* m_defaults;
    uint16_t m_at4mA = 0;
    uint16_t m_at20mA = 0;
};
