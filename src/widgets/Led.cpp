/*
 * Implements the LED widget. SetState resets the blink phase and tick count. Tick counts the
 * owner's timer ticks and flips the phase once the elapsed time reaches the current half's length.
 * Painting fills the rectangle with the lit or unlit colour after Lift has raised its dark
 * components.
 */
#include "widgets/Led.h"

#include <QPainter>

namespace {
// Components 1 to 15 become 16, and 0 or anything from 16 up is kept, so (0, 8, 200) is shown as
// (0, 16, 200).
int Lift(int component) { return component >= 1 && component <= 15 ? 16 : component; }
} // namespace

CLed::CLed(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CLed::SetColours(QColor on, QColor off)
{
    m_on = on;
    m_off = off;
    update();
}

void CLed::SetTimings(int tickMs, int onMs, int offMs)
{
    // A zero or negative tick becomes 1 ms, so the elapsed time in Tick keeps growing and a
    // blinking LED still flips.
    m_tickMs = tickMs > 0 ? tickMs : 1;
    m_onMs = onMs;
    m_offMs = offMs;
}

void CLed::SetState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    // A new state always starts blinking from the unlit phase with a fresh count.
    m_phase = false;
    m_ticks = 0;
    update();
}

void CLed::Tick()
{
    if (m_state != LED_BLINK)
        return;
    ++m_ticks;
    // The unlit phase lasts the off time and the lit phase the on time; with a 100 ms tick and
    // 1000 ms off, the LED lights on the tenth tick.
    if (m_ticks * m_tickMs >= (m_phase ? m_onMs : m_offMs)) {
        m_ticks = 0;
        m_phase = !m_phase;
        update();
    }
}

QColor CLed::ShownColour() const
{
    const QColor c = Lit() ? m_on : m_off;
    return QColor(Lift(c.red()), Lift(c.green()), Lift(c.blue()));
}

QSize CLed::sizeHint() const
{
    const int h = fontMetrics().height();
    return {h * 2, h};
}

void CLed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(ShownColour());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
