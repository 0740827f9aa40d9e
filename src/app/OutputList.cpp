/*
 * A list widget for log lines. AddLine appends a line and drops the oldest rows beyond kMaxLines.
 * The selection is copied as text through the context menu or the copy key.
 */
#include "app/OutputList.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>

#include "widgets/IconFactory.h"
#include "widgets/CommandId.h"

COutputList::COutputList(QWidget* parent) : QListWidget(parent)
{
    setObjectName("logList");
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
}

void COutputList::AddLine(const QString& line)
{
    addItem(line);
    // With 10001 rows after an add, excess is 1 and row 0 goes; takeItem hands ownership back,
    // hence the delete.
    const int excess = count() - kMaxLines;
    for (int i = 0; i < excess; ++i)
        delete takeItem(0);
    scrollToBottom();
}

QString COutputList::SelectedText() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows need not come in row order; sorting puts the lines back in log order.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int row : rows)
        lines.append(item(row)->text());
    return lines.join('\n');
}

void COutputList::CopySelection() const
{
    const QString text = SelectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void COutputList::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(CIconFactory::Icon(IconId::Copy), tr("&Copy"), this, &COutputList::CopySelection);
    copy->setData(ID_EDIT_COPY);
    // Copy is disabled with nothing selected; Clear and Hide are always offered.
    copy->setEnabled(!selectedItems().isEmpty());
    menu.addAction(CIconFactory::Icon(IconId::Clear), tr("&Clear"), this, &QListWidget::clear)->setData(ID_EDIT_CLEAR);
    menu.addSeparator();
    menu.addAction(CIconFactory::Icon(IconId::Hide), tr("&Hide"), this, &COutputList::HideRequested)->setData(ID_OUTPUT_HIDE);
    menu.exec(event->globalPos());
}

void COutputList::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    QListWidget::keyPressEvent(event);
}
