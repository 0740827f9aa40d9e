/*
 * Shows the board's clock in two pickers and lets the user set it. Refresh sends a clock read, and
 * the wait helper calls ShowClock when the board answers; a timer repeats this every kRefreshMs
 * whenever no answer is outstanding. A key, click or wheel event on a picker, or a value change
 * the dialog did not make itself, stops the timer and cancels the wait so that user input is not
 * overwritten. Set Clock and Set To Now write the clock, then read it again and restart the timer
 * once the board answers.
 */
#include "clock/gui/DlgSetDateTime.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "clock/ClockTexts.h"
#include "clock/gui/DlgPickers.h"
#include "clock/gui/DlgTimeZone.h"
#include "protocol/ClockCommands.h"
#include "protocol/Device.h"
#include "widgets/DlgAnswerWait.h"

CDlgSetDateTime::CDlgSetDateTime(CDevice& device, QString dataFolder, QWidget* parent)
    : QDialog(parent),
      m_device(device),
      m_dataFolder(std::move(dataFolder)),
      m_date(NewDatePicker(this)),
      m_time(NewTimePicker(this)),
      m_zoneName(new QLineEdit(this)),
      m_refreshTimer(new QTimer(this)),
      m_wait(new CDlgAnswerWait(device, this))
{
    setWindowTitle(tr("Set Firmware Real Time Clock"));
    m_date->setObjectName("date");
    m_time->setObjectName("time");
    m_zoneName->setObjectName("timeZoneName");
    m_zoneName->setReadOnly(true);
    m_zoneName->setFocusPolicy(Qt::NoFocus);
    // Wide enough for a long zone display string, with room to spare.
    m_zoneName->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("+11 Bougainville")) * 3 / 2);

    auto* setClock = new QPushButton(tr("Set Clock"), this);
    auto* setToNow = new QPushButton(tr("Set To Now"), this);
    auto* timeZone = new QPushButton(tr("Time Zone..."), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    setClock->setDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(tr("Date:"), this), 0, 0);
    fields->addWidget(m_date, 0, 1);
    fields->addWidget(new QLabel(tr("Time:"), this), 1, 0);
    fields->addWidget(m_time, 1, 1);
    fields->addWidget(new QLabel(tr("Time Zone:"), this), 2, 0);
    fields->addWidget(m_zoneName, 2, 1);
    fields->setRowStretch(3, 1);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {setClock, setToNow, timeZone})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cancel);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(setClock, &QPushButton::clicked, this, &CDlgSetDateTime::OnSetClock);
    connect(setToNow, &QPushButton::clicked, this, &CDlgSetDateTime::OnSetToNow);
    connect(timeZone, &QPushButton::clicked, this, &CDlgSetDateTime::OnTimeZone);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // These signals also fire when the dialog sets the pickers itself; m_settingPickers tells
    // those changes apart.
    connect(m_date, &QDateEdit::dateChanged, this, [this] { OnPickerTouched(); });
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { OnPickerTouched(); });
    // Filters also go on the inner widgets, because key and mouse events reach the picker's child
    // editor and buttons rather than the picker itself.
    WatchPicker(m_date);
    WatchPicker(m_time);

    // The PC's time until the board has answered.
    m_settingPickers = true;
    // m_settingPickers brackets the call so that the change signals it causes do not stop the
    // refresh.
    SetPickers(m_date, m_time, QDateTime::currentDateTime());
    m_settingPickers = false;

    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &CDlgSetDateTime::OnTimer);
    // The first read is sent at once; the timer only repeats it.
    Refresh();
    m_refreshTimer->start();
}

CDlgSetDateTime::~CDlgSetDateTime() = default;

bool CDlgSetDateTime::Refreshing() const { return m_refreshTimer->isActive(); }

void CDlgSetDateTime::WatchPicker(QWidget* picker)
{
    picker->installEventFilter(this);
    for (QWidget* child : picker->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool CDlgSetDateTime::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: OnPickerTouched(); break;
    default: break;
    }
    // The event is always passed on, never consumed, so the picker still handles it.
    return QDialog::eventFilter(watched, event);
}

void CDlgSetDateTime::OnPickerTouched()
{
    if (m_settingPickers)
        return;
    // What the user is typing must not be overwritten by the board's clock.
    m_refreshTimer->stop();
    m_wait->Cancel();
}

void CDlgSetDateTime::OnTimer()
{
    // A new read is not sent while a read or set is still waiting for its answer.
    if (!m_wait->Waiting())
        Refresh();
}

void CDlgSetDateTime::Refresh()
{
    m_device.RequestRead(CMD_READ_CLOCK);
    // Start is called after the request, and its callback runs when the board answers this
    // command.
    m_wait->Start(CMD_READ_CLOCK, [this] { ShowClock(); });
}

void CDlgSetDateTime::ShowClock()
{
    const DEVICE_CLOCK clock = m_device.Read(&DeviceImage::clock);
    // The board's time is shown as local time of the zone the device holds.
    const DATE_TIME local = BoardClockLocalTime(clock.m_time, m_device.TimeZone());
    m_settingPickers = true;
    SetPickers(m_date, m_time, local);
    m_settingPickers = false;
    m_zoneName->setText(QString::fromStdString(TimeZoneName(m_device.TimeZone().Current().m_index)));
}

void CDlgSetDateTime::RefreshAfter(uint8_t command)
{
    // Polling stays off until the set command is answered. A fresh read then shows the new time,
    // and the timer restarts even if a picker touch had stopped it.
    m_wait->Start(command, [this] {
        Refresh();
        m_refreshTimer->start();
    });
}

void CDlgSetDateTime::OnSetClock()
{
    // The pickers are read as local time of the board's zone.
    const CDateTime time = PickerTime(m_date, m_time, &m_device.TimeZone());
    m_device.Write(CMD_SET_CLOCK, ClockSetTimeRecord(time.m_time));
    RefreshAfter(CMD_SET_CLOCK);
}

void CDlgSetDateTime::OnSetToNow()
{
    m_device.SetClockNow();
    RefreshAfter(CMD_SET_CLOCK);
}

void CDlgSetDateTime::OnTimeZone()
{
    // Polling stops so that no answer arrives while the zone dialog is open.
    m_refreshTimer->stop();
    m_wait->Cancel();
    {
        CDlgTimeZone dialog(m_device, m_dataFolder, this);
        dialog.SetPrompts(m_prompts);
        dialog.exec();
    }
    Refresh();
    m_refreshTimer->start();
}
