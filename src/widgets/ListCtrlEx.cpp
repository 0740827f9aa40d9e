/*
 * Sets up and fills the report list. SetColumns sizes each column through Scaled, and SetRows
 * creates a centred item for every cell, checkable in column 0 while m_checkable holds.
 * UpdateAvailability turns the owner's m_unavailable answer into item flags and is rerun by
 * SetRows and SetRowUnavailable. Clicks reach RowClicked only for rows the owner calls available.
 * SetText and SetChecked touch an item only when its value differs, and every accessor returns a
 * neutral value when a cell has no item.
 */
#include "widgets/ListCtrlEx.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <algorithm>

namespace {

// The dialog font the column widths were chosen for: its average character is 6 pixels wide, its
// digits 5. Most columns hold numbers, so a font with wider digits widens them by its digits.
constexpr qreal kLayoutCharWidth = 6;
constexpr qreal kLayoutDigitWidth = 5;

} // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    // The owner is asked again at click time, so a row that became unavailable after the last
    // UpdateAvailability still emits nothing.
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (!RowUnavailable(row))
            emit RowClicked(row);
    });
}

int CListCtrlEx::Scaled(int width) const
{
    const QFontMetricsF metrics(font());
    // The scale is the larger of the two growths and never below 1, so a smaller font never
    // narrows a column; an average character of 7.5 px gives 1.25 and digits of 6 px give 1.2, so
    // a width of 80 becomes 100.
    const qreal scale = std::max({qreal(1), metrics.averageCharWidth() / kLayoutCharWidth,
                                  metrics.horizontalAdvance(QStringLiteral("0123456789")) / 10 / kLayoutDigitWidth});
    return qRound(width * scale);
}

void CListCtrlEx::SetColumns(const QList<Column>& columns)
{
    setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const Column& c : columns)
        titles.append(c.title);
    setHorizontalHeaderLabels(titles);
    int total = 0;
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, Scaled(columns[i].width));
        total += columnWidth(i);
    }
    setMinimumWidth(total + 2 * frameWidth() + 20); // room for the vertical scroll bar
}

void CListCtrlEx::SetRows(int rows)
{
    // clearContents drops the old items but keeps the header labels; the loop then gives every
    // cell a fresh item, so SetText and SetChecked find one in each cell.
    clearContents();
    setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            if (c == 0 && m_checkable)
                item->setCheckState(Qt::Unchecked);
            setItem(r, c, item);
        }
    UpdateAvailability();
}

void CListCtrlEx::SetRowUnavailable(std::function<bool(int)> unavailable)
{
    m_unavailable = std::move(unavailable);
    UpdateAvailability();
}

void CListCtrlEx::UpdateAvailability()
{
    for (int r = 0; r < rowCount(); ++r) {
        // An unavailable row gets no flags at all, so it is neither enabled nor selectable; items
        // that already carry the right flags are left untouched.
        const Qt::ItemFlags flags = RowUnavailable(r) ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* i = item(r, c); i && i->flags() != flags)
                i->setFlags(flags);
    }
}

void CListCtrlEx::SetText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* i = item(row, column); i && i->text() != text)
        i->setText(text);
}

QString CListCtrlEx::Text(int row, int column) const
{
    const QTableWidgetItem* i = item(row, column);
    return i ? i->text() : QString();
}

void CListCtrlEx::SetChecked(int row, bool checked)
{
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    if (QTableWidgetItem* i = item(row, 0); i && i->checkState() != state)
        i->setCheckState(state);
}

bool CListCtrlEx::Checked(int row) const
{
    const QTableWidgetItem* i = item(row, 0);
    return i && i->checkState() == Qt::Checked;
}

QString CListCtrlEx::ButtonText(std::string_view text)
{
    // Only "\r\n" pairs are replaced; a lone "\r" stays as it is.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
