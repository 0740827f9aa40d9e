/*
 * Draws a QGroupBox's frame and caption itself in palette colours. The constructor reserves
 * margins from the font height, so that child widgets sit clear of the caption that paintEvent
 * draws across the frame's top line.
 */
#include "widgets/GroupBoxColor.h"

#include <QPainter>

CGroupBoxColor::CGroupBoxColor(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
    const int h = fontMetrics().height();
    // With a 16-pixel font this gives 8 on the left, right and bottom, and 20 at the top, below
    // the caption.
    setContentsMargins(h / 2, h + h / 4, h / 2, h / 2);
}

void CGroupBoxColor::SetCaption(const QString& caption)
{
    if (caption != title())
        setTitle(caption);
}

void CGroupBoxColor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // The frame's top edge runs through the middle of the caption line, at half the font height.
    const int top = metrics.height() / 2;
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, top, -1, -1));
    const int indent = metrics.averageCharWidth();
    const QRect caption(indent, 0, metrics.horizontalAdvance(title()) + indent, metrics.height());
    // Filling the window colour behind the caption cuts the frame line where the text sits.
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}
