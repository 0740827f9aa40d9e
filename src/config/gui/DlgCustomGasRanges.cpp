/*
 * Shows the custom gas ranges, gases and units from the shared tables in three side-by-side lists
 * and lets the technician add to each through its own add dialog or delete any mix of selected
 * rows at once. Every change goes straight to the tables, and the lists are rebuilt from them with
 * Refill afterwards, so they always show what the tables now hold. OK and Cancel only close the
 * dialog.
 */
#include "config/gui/DlgCustomGasRanges.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/Cp1252.h"
#include "config/CustomGasRules.h"
#include "config/gui/ChannelPrompts.h"
#include "config/gui/DlgAddCustomName.h"
#include "config/gui/DlgAddGasRange.h"

namespace {

// Extended selection lets Delete take several rows from each list in one call.
QListWidget* List(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

void Fill(QListWidget* list, const std::vector<NameListItem>& items)
{
    list->clear();
    for (const NameListItem& item : items) {
        // Names are kept in CP1252 and converted to UTF-8 only for display; the row carries the
        // item's index in the tables under Qt::UserRole, not its row number.
        auto* row = new QListWidgetItem(QString::fromStdString(Cp1252ToUtf8(item.text)), list);
        row->setData(Qt::UserRole, item.index);
    }
}

// Returns the table indices stored in the selected rows, which are what DeleteCustom expects, not
// the rows' places in the list.
std::vector<int> SelectedPositions(const QListWidget* list)
{
    std::vector<int> out;
    for (const QListWidgetItem* item : list->selectedItems())
        out.push_back(item->data(Qt::UserRole).toInt());
    return out;
}

} // namespace

CDlgCustomGasRanges::CDlgCustomGasRanges(CGasTables& tables, QWidget* parent)
    : QDialog(parent), m_tables(tables), m_ranges(List(this, "customGasRanges")), m_gases(List(this, "customGases")),
      m_units(List(this, "customUnits"))
{
    setWindowTitle(tr("Custom Gas Ranges"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Custom Gas Ranges:"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Custom Gases:"), this), 0, 1);
    grid->addWidget(new QLabel(tr("Custom Units:"), this), 0, 2);
    grid->addWidget(m_ranges, 1, 0);
    grid->addWidget(m_gases, 1, 1);
    grid->addWidget(m_units, 1, 2);
    // The ranges column gets the most room, then the gases, then the units, in a 3:2:1 ratio.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    // Minimum widths are counted in widths of 'M': 22 for the ranges list and 12 for the gases
    // list.
    m_ranges->setMinimumWidth(m_ranges->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 22);
    m_gases->setMinimumWidth(m_gases->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12);

    auto* actions = new QVBoxLayout;
    auto add = [&](const QString& text, void (CDlgCustomGasRanges::*slot)()) {
        auto* b = new QPushButton(text, this);
        // Without auto-default, pressing Enter does not fire whichever action button has the
        // focus.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        actions->addWidget(b);
    };
    add(tr("Add Range..."), &CDlgCustomGasRanges::OnAddRange);
    add(tr("Add Gas..."), &CDlgCustomGasRanges::OnAddGas);
    add(tr("Add Unit..."), &CDlgCustomGasRanges::OnAddUnit);
    add(tr("Delete"), &CDlgCustomGasRanges::OnDelete);
    actions->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    actions->addWidget(buttons);

    auto* top = new QHBoxLayout(this);
    top->addLayout(grid, 1);
    top->addLayout(actions);
    // Fills the lists once every widget exists.
    Refill();
}

void CDlgCustomGasRanges::Refill()
{
    const CustomGasLists lists = CustomGasListsOf(m_tables);
    Fill(m_ranges, lists.gasRanges);
    Fill(m_gases, lists.gases);
    Fill(m_units, lists.units);
}

void CDlgCustomGasRanges::OnAddRange()
{
    CDlgAddGasRange dialog(m_tables, this);
    dialog.SetPrompts(m_prompts);
    // A returned string is the tables' refusal message, shown translated; an empty optional means
    // the range was added.
    if (dialog.exec() == QDialog::Accepted && dialog.Entry())
        if (auto full = m_tables.AddCustomGasRange(*dialog.Entry()))
            ShowChannelMessage(this, m_prompts, tr(full->c_str()));
    // A gas or unit the range dialog created stays, whatever became of the range.
    Refill();
}

void CDlgCustomGasRanges::OnAddGas()
{
    CDlgAddCustomGas dialog(m_tables, this);
    dialog.SetPrompts(m_prompts);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (auto full = m_tables.AddCustomGas(dialog.Name()))
        ShowChannelMessage(this, m_prompts, tr(full->c_str()));
    Refill();
}

void CDlgCustomGasRanges::OnAddUnit()
{
    CDlgAddCustomUnit dialog(m_tables, this);
    dialog.SetPrompts(m_prompts);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (auto full = m_tables.AddCustomUnit(dialog.Name()))
        ShowChannelMessage(this, m_prompts, tr(full->c_str()));
    Refill();
}

// Deletes from all three lists in one call; a refusal is shown and the lists are left as they are,
// so the selection stays for another try.
void CDlgCustomGasRanges::OnDelete()
{
    if (auto refused = m_tables.DeleteCustom(SelectedPositions(m_ranges), SelectedPositions(m_gases),
                                             SelectedPositions(m_units))) {
        ShowChannelMessage(this, m_prompts, QString::fromStdString(Cp1252ToUtf8(*refused)));
        return;
    }
    Refill();
}
