/*
 * A small name-entry dialog shared by the custom gas and custom unit cases. The constructor builds
 * one line edit limited to the field size. accept converts the text to CP-1252 and runs the given
 * check against the gas tables before closing. The two subclasses supply only the titles, the
 * field size and the check.
 */
#include "config/gui/DlgAddCustomName.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "config/BuiltInGases.h"
#include "config/Cp1252.h"
#include "config/CustomGasRules.h"
#include "config/gui/ChannelPrompts.h"

CDlgAddCustomName::CDlgAddCustomName(const CGasTables& tables, const QString& title, const QString& label, int maxLength,
                                     Check check, QWidget* parent)
    : QDialog(parent), m_tables(tables), m_check(std::move(check)), m_edit(new QLineEdit(this))
{
    setWindowTitle(title);
    m_edit->setObjectName("name");
    m_edit->setMaxLength(maxLength);
    // The edit is made wide enough for maxLength plus two 'M' widths, so the longest allowed name
    // fits on view.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QLatin1Char('M')) * (maxLength + 2));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAddCustomName::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgAddCustomName::reject);
    auto* form = new QFormLayout(this);
    form->addRow(label, m_edit);
    form->addRow(buttons);
}

void CDlgAddCustomName::accept()
{
    // The name is converted from the edit's UTF-8 to CP-1252 before it is checked and kept.
    const std::string name = Utf8ToCp1252(m_edit->text().toStdString());
    // When the check finds a problem, the dialog stays open with the text selected for retyping.
    // m_name is set only once the check passes.
    if (const auto problem = m_check(m_tables, name)) {
        ShowChannelMessage(this, m_prompts, tr(problem->c_str()));
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_name = name;
    QDialog::accept();
}

CDlgAddCustomGas::CDlgAddCustomGas(const CGasTables& tables, QWidget* parent)
    : CDlgAddCustomName(tables, tr("Add Custom Gas"), tr("Custom Gas Name:"), kCustomGasNameSize, CheckNewCustomGas, parent)
{
}

CDlgAddCustomUnit::CDlgAddCustomUnit(const CGasTables& tables, QWidget* parent)
    : CDlgAddCustomName(tables, tr("Add Custom Unit"), tr("Custom Unit Name:"), kCustomUnitNameSize, CheckNewCustomUnit,
                        parent)
{
}
