/*
 * Tunes the LEL current control of a sensor card and shows its recent samples. The seven Field
 * entries tie each edit to a LelPidSettings member and its allowed range, so Show and ReadControls
 * walk the same table. m_settings is the single copy: Load fills it from the device image,
 * ReadControls fills it from the edits, and Send always transmits it. A QTimer asks for the status
 * every kTickMs and, unless paused, refills one list per sensor. "Default PID" chains two waits on
 * CDlgAnswerWait and keeps the send buttons disabled until both have finished.
 */
#include "hwtest/gui/DlgTestLelCurrentControl.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DataExchange.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"
#include "widgets/DlgAnswerWait.h"
#include "widgets/ListCtrlEx.h"

namespace {

// Every value edit is made here, so all seven share the same width and naming.
QLineEdit* Edit(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    // As wide as the longest value, a signed 32-bit one.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) + 16);
    return edit;
}

QPushButton* Button(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // Enter in an edit closes the dialog; it never sends.
    button->setAutoDefault(false);
    return button;
}

// A group of the three rows "Proportional:", "Intergral:", "Derivative:".
QGroupBox* PidGroup(const QString& title, QLineEdit* proportional, QLineEdit* integral, QLineEdit* derivative)
{
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    form->addRow("Proportional:", proportional);
    form->addRow("Intergral:", integral);
    form->addRow("Derivative:", derivative);
    return group;
}

} // namespace

CDlgTestLelCurrentControl::CDlgTestLelCurrentControl(CDevice& device, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(device), m_prompt(PromptOrMessageBox(std::move(prompt), this)),
      m_pause(Button("Pause", "pause")), m_timer(new QTimer(this)), m_wait(new CDlgAnswerWait(device, this))
{
    setWindowTitle("Test Sensor PCB LEL Current Control");
    // The order of this table is relied on below: entries 0 to 2 are the gains, 3 to 5 the limits,
    // and 6 the sample interval.
    m_fields = {{
        {Edit("proportionalGain"), &LelPidSettings::proportionalGain, kLelGainRange},
        {Edit("integralGain"), &LelPidSettings::integralGain, kLelGainRange},
        {Edit("derivativeGain"), &LelPidSettings::derivativeGain, kLelGainRange},
        {Edit("proportionalLimit"), &LelPidSettings::proportionalLimit, kLelLimitRange},
        {Edit("integralLimit"), &LelPidSettings::integralLimit, kLelLimitRange},
        {Edit("derivativeLimit"), &LelPidSettings::derivativeLimit, kLelLimitRange},
        {Edit("interval"), &LelPidSettings::interval, kLelIntervalRange},
    }};

    auto* interval = new QGroupBox("PID Sample Interval");
    auto* intervalRow = new QHBoxLayout(interval);
    intervalRow->addWidget(m_fields[6].edit);
    intervalRow->addWidget(new QLabel("ms"));

    auto* set = Button("Set PID", "setPid");
    auto* reset = Button("Reset PID", "resetPid");
    auto* save = Button("Save PID", "savePid");
    auto* defaults = Button("Default PID", "defaultPid");
    m_sendButtons = {set, reset, save, defaults};
    auto* actions = new QVBoxLayout;
    for (QPushButton* b : m_sendButtons)
        actions->addWidget(b);
    actions->addWidget(m_pause);
    actions->addStretch();

    auto* settings = new QGridLayout;
    settings->addWidget(PidGroup("LEL Current Control PID Gain", m_fields[0].edit, m_fields[1].edit, m_fields[2].edit), 0, 0);
    settings->addWidget(PidGroup("LEL Current Control PID Limits", m_fields[3].edit, m_fields[4].edit, m_fields[5].edit), 0, 1);
    settings->addWidget(interval, 1, 0);
    settings->addLayout(actions, 0, 2, 2, 1);

    auto* lists = new QHBoxLayout;
    // The lists are kept by sensor index, so OnTick can fill them without looking them up.
    for (int sensor = 0; sensor < kLelSensors; ++sensor) {
        auto* list = new CListCtrlEx;
        list->setObjectName(QString("sensor%1").arg(sensor + 1));
        list->SetCheckable(false);
        list->SetColumns({{"Time", 50}, {"PWM", 50}, {"Current", 60}});
        list->SetRows(kLelSamples);
        // The ten rows always fit: no scroll bars, and the list exactly as large as its rows.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Width is the header's total column width plus both frames; height is the header,
        // kLelSamples rows of the default height, and both frames. With the three columns of 50,
        // 50 and 60 the width is 160 plus twice the frame.
        list->setFixedSize(list->horizontalHeader()->length() + 2 * list->frameWidth(),
                           list->horizontalHeader()->sizeHint().height() +
                               kLelSamples * list->verticalHeader()->defaultSectionSize() + 2 * list->frameWidth());
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QString("Sensor %1:").arg(sensor + 1)));
        column->addWidget(list);
        lists->addLayout(column);
        m_lists[static_cast<std::size_t>(sensor)] = list;
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Because none of the other buttons is auto-default, Close is the button that Enter in an edit
    // presses.
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addLayout(lists);
    layout->addWidget(buttons);

    // On a refused edit nothing is sent and m_settings stays unchanged.
    connect(set, &QPushButton::clicked, this, [this] {
        if (ReadControls())
            Send(LEL_CURRENT_USE);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (ReadControls())
            Send(LEL_CURRENT_SAVE);
    });
    // The card's stored settings become active again.
    connect(reset, &QPushButton::clicked, this, [this] {
        // Load throws away whatever the edits hold and takes the settings last read from the card,
        // which are then shown and sent back for use.
        Load();
        Show();
        Send(LEL_CURRENT_USE);
    });
    connect(defaults, &QPushButton::clicked, this, &CDlgTestLelCurrentControl::OnDefaults);
    connect(m_pause, &QPushButton::clicked, this, &CDlgTestLelCurrentControl::OnPause);

    // The edits open with the card's settings as they were last read.
    Load();
    Show();
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgTestLelCurrentControl::OnTick);
    m_timer->start();
}

bool CDlgTestLelCurrentControl::DefaultsPending() const { return m_wait->Waiting(); }

void CDlgTestLelCurrentControl::Load() { m_settings = LelPidSettingsOf(m_device.Read(&DeviceImage::sensorHardwareSettings)); }

void CDlgTestLelCurrentControl::Show()
{
    for (const Field& f : m_fields)
        f.edit->setText(QString::number(m_settings.*f.member));
}

bool CDlgTestLelCurrentControl::ReadControls()
{
    // The edits are read into a copy, so a refusal partway through keeps every earlier field out
    // of m_settings. If integralGain is refused, for example, a new proportionalGain already read
    // is discarded with it.
    LelPidSettings read = m_settings;
    for (const Field& f : m_fields) {
        // DdxInteger is given the field's bounds, so both the range check and the message shown
        // come from it.
        const CResult<int> value = DdxInteger(f.edit->text().toStdString(), f.range.min, f.range.max);
        if (!value) {
            f.edit->setFocus();
            f.edit->selectAll();
            m_prompt(QMessageBox::Critical, QString::fromStdString(value.Error().Message()), QMessageBox::Ok);
            return false;
        }
        read.*f.member = *value;
    }
    m_settings = read;
    return true;
}

void CDlgTestLelCurrentControl::Send(LelCurrentCode code)
{
    // Only m_settings is sent, never the edits themselves, which is why Set and Save read the
    // controls first and Reset reloads before it sends.
    m_device.Write(CMD_SET_LEL_CURRENT, LelCurrentRequest(code, m_settings));
}

void CDlgTestLelCurrentControl::OnDefaults()
{
    // The defaults carry no values, so the edits are not read. The card's acknowledge has its
    // settings read again; they are shown once they are in, or when the card keeps either
    // answer waiting past the bound (the settings last read stay then).
    // Nothing else is sent meanwhile: it would take the place of the defaults not yet sent.
    Send(LEL_CURRENT_DEFAULTS);
    // The Pause button is not among these, so the lists can still be paused or resumed while the
    // defaults are pending.
    for (QPushButton* b : m_sendButtons)
        b->setEnabled(false);
    // The read of the settings is awaited only inside the acknowledge's callback, and the buttons
    // come back only in the innermost callback, so nothing can be sent between the two answers.
    m_wait->Start(CMD_SET_LEL_CURRENT, [this] {
        m_wait->Start(CMD_READ_SENSOR_HARDWARE_SETTINGS, [this] {
            Load();
            Show();
            for (QPushButton* b : m_sendButtons)
                b->setEnabled(true);
        });
    });
}

void CDlgTestLelCurrentControl::OnPause()
{
    // Pausing only stops the lists from being rebuilt; the status is still requested on every
    // tick, so the newest samples are already there when updating resumes.
    m_updating = !m_updating;
    m_pause->setText(m_updating ? "Pause" : "Update");
}

void CDlgTestLelCurrentControl::OnTick()
{
    m_device.RequestRead(CMD_READ_LEL_CURRENT_STATUS);
    if (!m_updating)
        return;
    const LEL_CURRENT_STATUS status = m_device.Read(&DeviceImage::lelCurrentStatus);
    for (int sensor = 0; sensor < kLelSensors; ++sensor) {
        CListCtrlEx* list = m_lists[static_cast<std::size_t>(sensor)];
        for (int sample = 0; sample < kLelSamples; ++sample) {
            // The times are worked out from the interval the dialog holds, so after an edit that
            // has not been sent yet they can differ from the interval the card is using.
            const LelSampleRow row = LelSampleTexts(status, sensor, sample, m_settings.interval);
            list->SetText(sample, 0, QString::fromStdString(row.time));
            list->SetText(sample, 1, QString::fromStdString(row.pwm));
            list->SetText(sample, 2, QString::fromStdString(row.current));
        }
    }
}
