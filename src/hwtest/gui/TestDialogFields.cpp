/*
 * Factories for the named line edits and the progress count that the test dialogs lay out, plus a
 * helper that maps the board's unsigned 32-bit counts onto a QProgressBar's int range.
 */
#include "hwtest/gui/TestDialogFields.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <climits>

QLineEdit* ReadOnlyField(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    edit->setObjectName(name);
    return edit;
}

QLineEdit* EditField(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

QLineEdit* AddGridField(QGridLayout& grid, int row, int column, const QString& label, const QString& name)
{
    QLineEdit* field = ReadOnlyField(name);
    // Each logical column takes two grid columns, label then field: column 1 puts the label at
    // grid column 2 and the field at grid column 3.
    grid.addWidget(new QLabel(label), row, column * 2);
    grid.addWidget(field, row, column * 2 + 1);
    return field;
}

QLabel* ProgressCount()
{
    auto* count = new QLabel("0");
    count->setObjectName("progressText");
    // The width is measured in the label's current font, so the label does not resize as the count
    // gains digits.
    count->setMinimumWidth(count->fontMetrics().horizontalAdvance("0000000"));
    return count;
}

void ShowBoardProgress(QProgressBar& bar, uint32_t value, uint32_t maximum)
{
    // The bar counts in int; the board's counts are unsigned 32-bit.
    const int max = maximum == 0 ? 1 : static_cast<int>(std::min<uint32_t>(maximum, INT_MAX));
    // The value is clamped to the range. For example, value 12 of maximum 10 shows 10 of 10, value
    // 0 of maximum 0 shows 0 of 1, and a maximum above INT_MAX becomes INT_MAX.
    const int at = static_cast<int>(std::min<uint32_t>(value, static_cast<uint32_t>(max)));
    if (bar.maximum() != max || bar.minimum() != 0)
        bar.setRange(0, max);
    if (bar.value() != at)
        bar.setValue(at);
}
