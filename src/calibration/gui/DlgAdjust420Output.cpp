/*
 * Shows the "Adjust 4-20 Output" dialog. The edits start from the values passed in, and OK runs
 * both through CheckPwmText before closing. On success the checked values are kept for At4mA and
 * At20mA, so the caller reads them only after an accepted exec.
 */
#include "calibration/gui/DlgAdjust420Output.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "calibration/Output420Procedure.h"

namespace {

// -1 is the value SharedValue gives when the checked rows differ or none is checked; it leaves the
// edit empty.
QString Shown(int32_t value) { return value == -1 ? QString() : QString::number(value); }

} // namespace

CDlgAdjust420Output::CDlgAdjust420Output(int32_t at4mA, int32_t at20mA, DlgPrompts prompts, QWidget* parent)
    : QDialog(parent), m_prompts(std::move(prompts)), m_edit4mA(new QLineEdit(Shown(at4mA), this)),
      m_edit20mA(new QLineEdit(Shown(at20mA), this)), m_defaults(new QPushButton(tr("Defaults"), this))
{
    setWindowTitle(tr("Adjust 4-20 Output"));
    m_edit4mA->setObjectName("edit4mA");
    m_edit20mA->setObjectName("edit20mA");
    m_defaults->setObjectName("defaults");
    auto* form = new QFormLayout;
    form->addRow(tr("4 mA:"), m_edit4mA);
    form->addRow(tr("20 mA:"), m_edit20mA);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Defaults only fills the edits; the dialog stays open until OK or Cancel.
    buttons->addButton(m_defaults, QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAdjust420Output::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgAdjust420Output::reject);
    connect(m_defaults, &QPushButton::clicked, this, [this] {
        m_edit4mA->setText(QString::number(COutput420Procedure::kDefaultPwm4mA));
        m_edit20mA->setText(QString::number(COutput420Procedure::kDefaultPwm20mA));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CDlgAdjust420Output::accept()
{
    const std::pair<Point420, QLineEdit*> fields[] = {{Point420::At4mA, m_edit4mA}, {Point420::At20mA, m_edit20mA}};
    uint16_t values[2] = {};
    // The 4 mA edit is checked first. For example, "3000" and "70000" stop at the 20 mA edit, with
    // its text selected for retyping.
    for (int i = 0; i < 2; ++i) {
        const CResult<uint16_t> checked = CheckPwmText(fields[i].second->text().toStdString(), fields[i].first);
        if (!checked) {
            ShowDlgMessage(this, m_prompts, QString::fromStdString(checked.Error().Text()));
            fields[i].second->setFocus();
            fields[i].second->selectAll();
            return;
        }
        values[i] = *checked;
    }
    // The stored values change only when both edits pass, so a refusal or Cancel leaves the
    // previous values (0 at first).
    m_at4mA = values[0];
    m_at20mA = values[1];
    QDialog::accept();
}
