/*
 * Runs the "Add Custom Gas Range" dialog. Choosing a head type fills the gas list for that head
 * and enables the other controls. Each edit of the range text is parsed, and when it parses a
 * display format is preselected. Add gathers the current choices into a GasRangeChoice and passes
 * them to CheckAddGasRange, which may ask yes/no questions through the dialog's prompts. After
 * every check the gas and unit lists are refilled, and the dialog closes only when the check hands
 * back an entry. Table names are 8-bit CP1252 bytes and pass to and from Qt through UTF-8.
 */
#include "config/gui/DlgAddGasRange.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "config/Cp1252.h"
#include "config/gui/ChannelPrompts.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"

namespace {

QString Text8(const std::string& bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }
std::string Bytes8(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

// The combo is editable so a name the tables lack can be typed. NoInsert keeps typed text out of
// the list, so the items stay exactly the table's list. The length limit counts the edit's
// characters.
QComboBox* NameCombo(QWidget* parent, const char* name, int maxLength)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(maxLength);
    return combo;
}

// Each item carries its table index as user data. The last two calls leave no item chosen and the
// edit empty, so a refill also clears whatever was typed.
void Fill(QComboBox* combo, const std::vector<NameListItem>& items)
{
    combo->clear();
    for (const NameListItem& item : items)
        combo->addItem(Text8(item.text), item.index);
    combo->setCurrentIndex(-1);
    combo->setEditText({});
}

} // namespace

CDlgAddGasRange::CDlgAddGasRange(CGasTables& tables, QWidget* parent)
    : QDialog(parent), m_tables(tables), m_type(new QComboBox(this)), m_gas(NameCombo(this, "gas", kCustomGasNameSize)),
      m_unit(NameCombo(this, "unit", kCustomUnitNameSize)), m_range(new QLineEdit(this)), m_format(new QComboBox(this))
{
    setWindowTitle(tr("Add Custom Gas Range"));
    m_type->setObjectName("type");
    m_range->setObjectName("range");
    m_format->setObjectName("format");
    // Head types go in head order, so a combo index is the head number that OnTypeChosen and
    // accept pass on.
    for (uint8_t head = 0; head < kHeadCount; ++head)
        m_type->addItem(QString::fromUtf8(HeadTypeLongName(head).data(), static_cast<qsizetype>(HeadTypeLongName(head).size())));
    // Index -1 means nothing is chosen; accept then passes -1 as the head, and the format works
    // the same way.
    m_type->setCurrentIndex(-1);
    for (int f = 0; f < kScaledFormatCount; ++f)
        m_format->addItem(QString::fromLatin1(ScaledFormatAt(f)->name));
    m_format->setCurrentIndex(-1);
    // The unit list does not depend on the head, so it is filled once here; the gas list waits for
    // a type.
    Fill(m_unit, m_tables.UnitList());
    for (QWidget* w : {static_cast<QWidget*>(m_gas), static_cast<QWidget*>(m_unit), static_cast<QWidget*>(m_range),
                       static_cast<QWidget*>(m_format)})
        w->setEnabled(false);
    connect(m_type, &QComboBox::activated, this, &CDlgAddGasRange::OnTypeChosen);
    connect(m_range, &QLineEdit::textChanged, this, &CDlgAddGasRange::OnRangeEdited);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Add"), QDialogButtonBox::AcceptRole)->setObjectName("add");
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAddGasRange::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgAddGasRange::reject);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Type:"), m_type);
    form->addRow(tr("Gas:"), m_gas);
    form->addRow(tr("Unit:"), m_unit);
    form->addRow(tr("Range:"), m_range);
    form->addRow(tr("Format:"), m_format);
    form->addRow(buttons);
    m_gas->setMinimumWidth(m_gas->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 18);
}

// Every choice of type, even the same one again, refills the gas list and clears the typed gas.
// Once enabled, the controls stay enabled.
void CDlgAddGasRange::OnTypeChosen(int head)
{
    Fill(m_gas, m_tables.GasListForHead(head));
    for (QWidget* w : {static_cast<QWidget*>(m_gas), static_cast<QWidget*>(m_unit), static_cast<QWidget*>(m_range),
                       static_cast<QWidget*>(m_format)})
        w->setEnabled(true);
}

// Text that does not parse empties m_rangeValue and leaves the chosen format as it was.
void CDlgAddGasRange::OnRangeEdited(const QString& text)
{
    m_rangeValue = ParseGasRangeText(Bytes8(text));
    if (m_rangeValue)
        m_format->setCurrentIndex(PreselectedFormat(*m_rangeValue, m_type->currentIndex()));
}

void CDlgAddGasRange::accept()
{
    GasRangeChoice choice;
    choice.head = m_type->currentIndex();
    choice.gasText = Bytes8(m_gas->currentText());
    choice.unitText = Bytes8(m_unit->currentText());
    choice.range = m_rangeValue;
    choice.format = m_format->currentIndex();
    // Each question the check raises becomes a yes/no prompt over this dialog, and its answer goes
    // back to the check.
    const GasRangeCheck check = CheckAddGasRange(
        m_tables, choice, [this](const std::string& question) { return AskChannelYesNo(this, m_prompts, Text8(question)); });
    // A gas or unit created on the way is in the lists from now on.
    const QString gas = m_gas->currentText(), unit = m_unit->currentText();
    // With no type chosen the head is -1 and the gas list is left as it was.
    if (choice.head >= 0)
        Fill(m_gas, m_tables.GasListForHead(choice.head));
    Fill(m_unit, m_tables.UnitList());
    m_gas->setEditText(gas);
    m_unit->setEditText(unit);
    // Without an entry the dialog stays open; an empty message shows nothing.
    if (!check.entry) {
        if (!check.message.empty())
            ShowChannelMessage(this, m_prompts, tr(check.message.c_str()));
        return;
    }
    // Entry() returns this value once the dialog has closed.
    m_entry = check.entry;
    QDialog::accept();
}
