/*
 * A status pane for one board kind: a state line with cycle-test progress, three LEDs, an errors
 * list, and value groups placed with AddGroups and AddValue. After construction, InitPane must run
 * to give the LEDs their colours and timings, clear the fields and start the timer; each tick then
 * advances the LEDs. UpdateValues gets a Snapshot from ShowValues and sets the LEDs from its bits.
 * It rebuilds the errors list only when the error word changes, then shows the run state and any
 * cycle test. ClearValues empties everything and forces the next update to rebuild the list.
 */
#include "panes/gui/PaneDeviceStatus.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "panes/StatusTexts.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"
#include "widgets/GroupBoxColor.h"
#include "widgets/Led.h"

namespace {
struct LedLook {
    const char* label;
    const char* name;
    QColor on, off;
};
// Entry i drives bit i of Snapshot::leds: bit 0 Alive, bit 1 Error, bit 2 Comm.
const LedLook kLeds[3] = {{"Alive", "ledAlive", QColor(0, 255, 0), QColor(0, 128, 0)},
                          {"Error", "ledError", QColor(255, 0, 0), QColor(128, 0, 0)},
                          {"Comm", "ledComm", QColor(255, 255, 0), QColor(128, 128, 0)}};
} // namespace

// m_groups is created without a parent. It is owned once it is added to the column below.
CPaneDeviceStatus::CPaneDeviceStatus(uint32_t deviceType, bool showsCycleTest, QWidget* parent)
    : CPaneDialogEx(parent), m_deviceType(deviceType), m_showsCycleTest(showsCycleTest), m_state(MakeField("stateText")),
      m_errors(new QListWidget(this)), m_groups(new QVBoxLayout), m_progressText(new QLabel(this)),
      m_progressBar(new QProgressBar(this)), m_timer(new QTimer(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // A running cycle test's progress shares the state's line. A test starts long after the
    // docks were given their sizes: taking no height of its own, the progress shows inside the
    // pane instead of below the part its dock shows.
    auto* stateLine = new QHBoxLayout;
    stateLine->addWidget(m_state, 1);
    stateLine->addWidget(m_progressText);
    stateLine->addWidget(m_progressBar, 1);
    column->addLayout(stateLine);

    // The LEDs beside the Errors list: both are read at a glance.
    auto* ledBox = new CGroupBoxColor(tr("LEDs"), this);
    auto* ledGrid = new QGridLayout(ledBox);
    ledGrid->setContentsMargins(0, 0, fontMetrics().averageCharWidth(), 0);
    for (int i = 0; i < 3; ++i) {
        auto* led = new CLed(ledBox);
        led->setObjectName(kLeds[i].name);
        ledGrid->addWidget(led, i, 0);
        ledGrid->addWidget(new QLabel(tr(kLeds[i].label), ledBox), i, 1);
        m_leds[static_cast<std::size_t>(i)] = led;
    }
    auto* errorColumn = new QVBoxLayout;
    errorColumn->addWidget(new QLabel(tr("Errors:"), this));
    m_errors->setObjectName("errorsList");
    // Sorting orders the error texts alphabetically, not by their bit order.
    m_errors->setSortingEnabled(true);
    m_errors->setFocusPolicy(Qt::NoFocus);
    m_errors->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is about four text lines high, and it scrolls when there are more errors.
    m_errors->setMaximumHeight(fontMetrics().height() * 4 + 6);
    errorColumn->addWidget(m_errors);
    errorColumn->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ledBox, 0, Qt::AlignTop);
    top->addLayout(errorColumn, 1);
    column->addLayout(top);

    column->addLayout(m_groups);

    m_progressText->setObjectName("progressText");
    m_progressBar->setObjectName("progressBar");
    m_progressBar->setTextVisible(false);
    // The stretch after the groups keeps the content at the top of a tall pane.
    column->addStretch();
    // Hidden until ShowCycleTest finds a running test.
    m_progressText->hide();
    m_progressBar->hide();
    // The bar keeps its place while the text's width changes.
    m_progressText->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100% done. 000:00:00 left")));

    // The timer is started only in InitPane.
    connect(m_timer, &QTimer::timeout, this, &CPaneDeviceStatus::OnTimer);
}

void CPaneDeviceStatus::AddGroups(std::initializer_list<QWidget*> groups)
{
    auto* row = new QHBoxLayout;
    for (QWidget* group : groups)
        row->addWidget(group, 0, Qt::AlignTop);
    row->addStretch();
    m_groups->addLayout(row);
}

QLineEdit* CPaneDeviceStatus::AddValue(QFormLayout* form, const QString& label, const QString& name)
{
    QLineEdit* field = AddField(form, label, name);
    // The width is measured from a sample frequency text, so a value of that length fits.
    field->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.000 KHz ")));
    // Recorded so that ClearValues can empty every value field.
    m_values.push_back(field);
    return field;
}

void CPaneDeviceStatus::InitPane()
{
    for (int i = 0; i < 3; ++i) {
        m_leds[static_cast<std::size_t>(i)]->SetColours(kLeds[i].on, kLeds[i].off);
        // The first timing is the timer's tick length, so the LED is given the interval at which
        // OnTimer calls Tick.
        m_leds[static_cast<std::size_t>(i)]->SetTimings(kTickMs, 1000, 1000);
    }
    // Clearing before the timer starts means the first ticks show dark LEDs and empty fields.
    ClearValues();
    m_timer->start(kTickMs);
}

void CPaneDeviceStatus::OnTimer()
{
    for (CLed* led : m_leds)
        led->Tick();
}

void CPaneDeviceStatus::UpdateValues(CDevice& device)
{
    // For an unidentified device nothing changes. Emptying the fields is left to ClearValues.
    if (!device.Identified())
        return;
    const Snapshot s = ShowValues(device);

    for (int i = 0; i < 3; ++i)
        m_leds[static_cast<std::size_t>(i)]->SetState((s.leds >> i) & 1u ? CLed::LED_ON : CLed::LED_OFF);

    // ClearValues sets m_lastErrors to -1, so the first word after a clear is treated as a change
    // and the list is rebuilt.
    if (s.errorFlags != m_lastErrors) {
        m_lastErrors = s.errorFlags;
        m_errors->clear();
        for (std::string_view line : ErrorFlagTexts(s.errorFlags, m_deviceType == DEVICE_TYPE_MAIN))
            m_errors->addItem(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }

    // The run state comes from device.GetRunState(), not from the snapshot header. The initialize
    // and test states do come from the header.
    SetText(m_state, RunStateText(device.GetRunState(), s.header.m_initializeState, s.header.m_testState,
                                  m_deviceType == DEVICE_TYPE_MAIN));
    ShowCycleTest();
}

void CPaneDeviceStatus::ShowCycleTest()
{
    // With no provider set, or in a pane that does not show cycle tests, the timing is nullopt and
    // the progress is hidden.
    const std::optional<CycleTestTiming> timing =
        m_showsCycleTest && m_cycleTest ? m_cycleTest() : std::optional<CycleTestTiming>{};
    const std::optional<CycleTestProgress> progress =
        timing ? CycleTestProgressOf(timing->durationMs, timing->remainingSeconds) : std::nullopt;
    if (!progress) {
        m_progressText->setVisible(false);
        m_progressBar->setVisible(false);
        return;
    }
    // The range, value and text are set only when they change, so a refresh with the same numbers
    // leaves the widgets as they are.
    if (m_progressBar->maximum() != progress->range)
        m_progressBar->setRange(0, progress->range);
    if (m_progressBar->value() != progress->position)
        m_progressBar->setValue(progress->position);
    const QString text = QString::fromStdString(progress->text);
    if (m_progressText->text() != text)
        m_progressText->setText(text);
    m_progressText->setVisible(true);
    m_progressBar->setVisible(true);
}

void CPaneDeviceStatus::ClearValues()
{
    // Without contact nothing here is live: the fields empty, the LEDs go dark, and the next
    // status rebuilds the Errors list whatever its error word.
    for (QLineEdit* field : m_values)
        SetText(field, QString());
    SetText(m_state, QString());
    for (CLed* led : m_leds)
        led->SetState(CLed::LED_OFF);
    m_errors->clear();
    // The text is emptied as well as hidden, so stale progress text cannot reappear.
    m_progressText->clear();
    m_progressText->setVisible(false);
    m_progressBar->setVisible(false);
    m_lastErrors = -1;
}
