#pragma once
// CLed: a board LED drawn as a filled rectangle, off, blinking or on. The owning pane's timer
// drives the blinking through Tick(), so every LED of a pane blinks in step.
#include <QColor>
#include <QWidget>

class CLed final : public QWidget {
    Q_OBJECT
public:
    enum State { LED_OFF = 0, LED_BLINK = 1, LED_ON = 2 };

    explicit CLed(QWidget* parent = nullptr);

    void SetColours(QColor on, QColor off);
    void SetTimings(int tickMs, int onMs, int offMs);
    // Any state but 0 and 1 is on. Setting the current state again changes nothing.
    void SetState(int state);
    int State() const { return m_state; }
    bool Lit() const { return m_state == LED_BLINK ? m_phase : m_state != LED_OFF; }
    // One tick of the owner's timer: advances a blinking LED.
    void Tick();
    // The colour painted now, after dark components are lifted so the rectangle never reads black.
    QColor ShownColour() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_state = LED_OFF;
    bool m_phase = false;
    int m_ticks = 0;
    QColor m_on{0, 255, 0};
    QColor m_off{0, 128, 0};
    int m_tickMs = 100;
    int m_onMs = 1000;
    int m_offMs = 1000;
};
