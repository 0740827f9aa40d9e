#pragma once
// What the device configuration and hardware settings dialogs share: one record of the board,
// shown in the controls its form names (config/ConfigForm.h) and written back whole.
//
// - Opening shows the incoming copy of the record.
// - OK (Apply) takes and checks every control in the form's order; the first refusal is shown,
//   its control gets the focus with its text selected, and nothing is sent. Otherwise the record
//   is built from zero bytes, written through CDevice, and the dialog waits (bounded) for the
//   board's answer: acknowledged, OK closes and Apply stays; refused or unanswered, the dialog
//   shows why and stays open with the user's values.
// - Defaults raises the board's defaults action of the record; the dialog closes at once, or
//   (Refill) waits for the answer and for the record read after it and shows that.
// - Browse... / Save.... load and save the record's configuration file (CBoardConfigurationFiles);
//   Save takes and checks the controls first, as OK does.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "config/ConfigForm.h"
#include "config/gui/BoardConfigurationFiles.h"
#include "protocol/WriteRequest.h"
#include "widgets/DlgPrompts.h"

class CDevice;
class CDlgAnswerWait;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;

class CDlgBoardConfiguration : public QDialog {
    Q_OBJECT
public:
    // The dialogs' button ids.
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdDefaults = 1019;
    static constexpr int kIdBrowse = 1385;
    static constexpr int kIdSave = 1386;
    static constexpr int kIdExit = 1813;
    static constexpr int kIdApply = 12321;

    ~CDlgBoardConfiguration() override;

    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    // The control or button with the dialog's id; nullptr for none.
    QWidget* Control(int id) const;
    QPushButton* Button(int id) const;
    const CBoardConfigurationFiles& Files() const { return m_files; }
    // A write or the defaults action is waiting for the board's answer.
    bool Waiting() const;

    void reject() override;

protected:
    enum class Confirm { Ok, Apply };     // OK closes after the write; Apply stays open
    enum class DefaultsEnd { Close, Refill };

    CDlgBoardConfiguration(CDevice& device, ConfigFileKind kind, Confirm confirm, DefaultsEnd defaults,
                     const QString& dataFolder, QWidget* parent);

    // Controls of the form, each bound to its id.
    QLineEdit* NewEdit(int control, const char* widest);
    QComboBox* NewCombo(int control);
    QCheckBox* NewCheck(int control, const char* text);
    // A titled group of the dialog with a grid for its rows.
    std::pair<QGroupBox*, QGridLayout*> NewGroup(const char* title);
    // A label, the control and its unit on one row of `grid`.
    void AddRow(QGridLayout* grid, int row, const char* label, QWidget* control, const char* unit = nullptr);
    // The row of buttons under the controls.
    QLayout* NewButtons();
    // Called by the dialog once its controls exist: the incoming record, the tab order of the form.
    void Finish();

    // Fills the controls from `record`; the sensor dialog adds its durations.
    virtual void ShowRecord(std::span<const uint8_t> record);
    CDevice& Device() { return m_device; }

private:
    std::optional<std::vector<uint8_t>> Take();
    void OnConfirm();
    void OnDefaults();
    void OnBrowse();
    void OnSave();
    void StartWrite(uint8_t command, std::span<const uint8_t> bytes, std::function<void()> then);
    void Tick();
    void ShowMessage(const QString& text);

    CDevice& m_device;
    const ConfigForm& m_form;
    Confirm m_confirm;
    DefaultsEnd m_defaultsEnd;
    DlgPrompts m_prompts;
    CBoardConfigurationFiles m_files;
    std::map<int, QWidget*> m_controls;
    std::map<int, QPushButton*> m_buttons;
    std::vector<uint8_t> m_shown; // the record the controls were filled from
    std::optional<CWriteRequest> m_write;
    std::function<void()> m_afterWrite;
    QTimer* m_timer;
    CDlgAnswerWait* m_readWait;
};
