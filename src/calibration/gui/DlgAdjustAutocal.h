#pragma once
// CDlgAdjustAutocal, "Adjust Autocal": one value for the checked channels of the gas dialog.
// OK hands the text to the owner's check; a text it refuses is answered with its message and
// the dialog stays open with the text selected.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "widgets/DlgPrompts.h"

class QLineEdit;

class CDlgAdjustAutocal final : public QDialog {
    Q_OBJECT
public:
    // `apply` takes the entered text and returns the message when it refuses it.
    using Apply = std::function<std::optional<std::string>(const std::string& text)>;

    CDlgAdjustAutocal(const QString& value, Apply apply, DlgPrompts prompts, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }
    void accept() override;

private:
    Apply m_apply;
    DlgPrompts m_prompts;
    QLineEdit* m_edit;
};
