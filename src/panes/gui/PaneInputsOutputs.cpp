/*
 * Lays the inputs/outputs panes out as a row of columns, each a vertical stack of group boxes
 * closed by a stretch, and fills each group's grid with label/field pairs. Pin groups and count
 * fields remember the last word or count they showed, with -1 standing for none. Because of that
 * memory, ShowPins and ShowCount return at once when nothing moved, and the Clear functions reset
 * it so the next value is written whatever it is. Derived panes build their groups in the
 * constructor, call the Show functions from UpdateValues and the Clear functions from ClearValues.
 */
#include "panes/gui/PaneInputsOutputs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "panes/StatusTexts.h"
#include "widgets/GroupBoxColor.h"

CPaneInputsOutputs::CPaneInputsOutputs(QWidget* parent) : CPaneDialogEx(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
}

CGroupBoxColor* CPaneInputsOutputs::AddGroup(const QString& caption, int column)
{
    auto* group = new CGroupBoxColor(caption, this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(fontMetrics().averageCharWidth());
    grid->setVerticalSpacing(kRowSpacing);
    grid->setContentsMargins(0, 0, 0, 0); // the group frame keeps its own margins
    // Columns are made on demand up to the requested index: asking for column 2 first makes
    // columns 0, 1 and 2, the first two holding only their stretch.
    while (static_cast<int>(m_columns.size()) <= column) {
        auto* stack = new QVBoxLayout;
        stack->addStretch();
        m_row->addLayout(stack);
        m_columns.push_back(stack);
    }
    QVBoxLayout* stack = m_columns[static_cast<std::size_t>(column)];
    // Inserting before the last item keeps the stretch at the bottom, so groups pack at the top in
    // the order they were added.
    stack->insertWidget(stack->count() - 1, group); // above the closing stretch
    return group;
}

QLineEdit* CPaneInputsOutputs::AddLabelled(CGroupBoxColor* group, const QString& label, const QString& name,
                                           int fieldColumns)
{
    // The group must come from AddGroup, whose QGridLayout this cast assumes.
    auto* grid = static_cast<QGridLayout*>(group->layout());
    // Each pair adds two widgets, so half the item count is the next pair's index. With
    // fieldColumns 2, index 4 goes to row 2, grid column 0, and index 5 to row 2, grid column 2.
    const int index = grid->count() / 2;
    const int row = index / fieldColumns;
    const int column = index % fieldColumns * 2;
    QLineEdit* field = MakeField(name);
    field->setParent(group);
    // This overrides MakeField's ten-character minimum with seven, so several pairs can share a
    // row.
    field->setMinimumWidth(fontMetrics().averageCharWidth() * 7);
    grid->addWidget(new QLabel(label, group), row, column, Qt::AlignRight);
    grid->addWidget(field, row, column + 1);
    return field;
}

std::vector<int> CPaneInputsOutputs::BitRange(int first, int last)
{
    std::vector<int> bits;
    for (int bit = first; bit <= last; ++bit)
        bits.push_back(bit);
    return bits;
}

CPaneInputsOutputs::PinGroup CPaneInputsOutputs::AddPins(CGroupBoxColor* group, PinLabel label,
                                                         const std::vector<int>& bits, const QString& prefix,
                                                         int fieldColumns)
{
    PinGroup pins;
    for (int bit : bits) {
        // A bit whose label is empty gets no field, so a group may hold fewer fields than bits,
        // kept in the order given.
        const std::string_view text = label(bit);
        if (text.empty())
            continue;
        pins.fields.emplace_back(bit, AddLabelled(group, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) + ':',
                                                  prefix + QString::number(bit), fieldColumns));
    }
    return pins;
}

CPaneInputsOutputs::CountField CPaneInputsOutputs::AddCount(CGroupBoxColor* group, const QString& label,
                                                            const QString& name, int fieldColumns)
{
    // A last shown value of -1 forces the first count to be written.
    return {AddLabelled(group, label, name, fieldColumns), -1};
}

void CPaneInputsOutputs::ShowPins(PinGroup& group, uint32_t word)
{
    // A word is a 32-bit unsigned value and lastShown is 64-bit, so the -1 set on creation or
    // clearing never equals a real word.
    if (group.lastShown == word)
        return;
    group.lastShown = word;
    // Each field shows the level of its own bit in the word.
    for (auto& [bit, field] : group.fields)
        SetText(field, PinLevelText(word, bit));
}

void CPaneInputsOutputs::ShowCount(CountField& count, uint32_t value)
{
    if (count.lastShown == value)
        return;
    count.lastShown = value;
    SetText(count.field, QString::number(value));
}

void CPaneInputsOutputs::ClearPins(PinGroup& group)
{
    for (auto& [bit, field] : group.fields)
        SetText(field, QString());
    // Resetting after emptying the fields makes the next ShowPins write, even when the word equals
    // the one shown before the clear.
    group.lastShown = -1;
}

void CPaneInputsOutputs::ClearCount(CountField& count)
{
    SetText(count.field, QString());
    count.lastShown = -1;
}
