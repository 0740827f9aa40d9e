#pragma once
// CDlgBackgroundStatus: the progress dialog of a firmware operation, shown while a boot-loader
// process erases, upgrades or verifies a board. It is a modeless member of the main frame,
// hidden between operations, and is driven by the firmware notifications of the main board's
// DFU process or of a card's serial boot-loader process, as firmware/FirmwareNotice.h reads
// them: a start sets the caption, the step count and whether Cancel is offered; each progress
// step names the step in hand and advances the bar; an end hides the dialog and gives the
// message for the user.
#include <QDialog>
#include <optional>

struct FirmwareNotice;
class QLabel;
class QProgressBar;
class QPushButton;

class CDlgBackgroundStatus final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBackgroundStatus(QWidget* parent = nullptr);

    // One notification of the operation it follows. Returns the end message box's text when the
    // notification ends the operation.
    std::optional<QString> OnNotice(const FirmwareNotice& notice);

    QString StatusText() const;
    int Position() const;
    int Maximum() const;
    bool CancelOffered() const;

signals:
    // The user pressed Cancel: the running operation is to stop at its next step.
    void CancelPressed();

private:
    void Begin(const QString& caption, const QString& text, int64_t steps, bool cancelable);
    void Advance(const QString& text);
    std::optional<QString> End(const QString& message);

    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
