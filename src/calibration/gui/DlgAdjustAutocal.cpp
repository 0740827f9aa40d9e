/*
 * Shows the "Adjust Autocal" dialog, a single edit whose text goes to the Apply callback on OK.
 * The callback returns a message to refuse the text, and the dialog then shows the message and
 * stays open. It returns nothing to accept the text, and the dialog then closes.
 */
#include "calibration/gui/DlgAdjustAutocal.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgAdjustAutocal::CDlgAdjustAutocal(const QString& value, Apply apply, DlgPrompts prompts, QWidget* parent)
    : QDialog(parent), m_apply(std::move(apply)), m_prompts(std::move(prompts)), m_edit(new QLineEdit(value, this))
{
    setWindowTitle(tr("Adjust Autocal"));
    m_edit->setObjectName("autocal");
    auto* form = new QFormLayout;
    form->addRow(tr("AutoCal:"), m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAdjustAutocal::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgAdjustAutocal::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The starting text is selected, so typing replaces it.
    m_edit->selectAll();
}

void CDlgAdjustAutocal::accept()
{
    // Apply runs before the dialog closes, so anything it does takes effect even when the dialog
    // is then accepted.
    if (const std::optional<std::string> refused = m_apply(m_edit->text().toStdString())) {
        ShowDlgMessage(this, m_prompts, QString::fromStdString(*refused));
        // Focus and selection return to the edit, so the refused text can be retyped at once.
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    QDialog::accept();
}
