/*
 * Builds the sensor card's test window and keeps it in step with the card. Each output gets a row
 * of check box, slider and read-only value field; a click or a released slider copies m_members,
 * changes one field and hands it to Send. Send shows that state at once, records it with m_asked
 * and writes the SENSOR_TEST_COMMAND. Each tick of the watch reads the card's readings, passes
 * them through m_asked and redraws only when the result differs from m_members. ShowMembers writes
 * the state into the widgets with each slider's signals blocked, so showing a value never sends it
 * again.
 */
#include "hwtest/gui/DlgTestHardwareSensor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"

CDlgTestHardwareSensor::CDlgTestHardwareSensor(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(session.Device()), m_watch(new CTestModeWatch(*this, session, std::move(prompt))),
      m_ovpReset(new QCheckBox("OVP Reset"))
{
    setWindowTitle("Test Sensor PCB Hardware");
    auto* grid = new QGridLayout;
    for (int i = 0; i < kSensorTestOutputs; ++i) {
        Row& row = m_rows[i];
        row.enable = new QCheckBox(QString::fromStdString(SensorOutputName(i) + ":"));
        row.enable->setObjectName(QString("switch%1").arg(i));
        row.slider = new QSlider(Qt::Horizontal);
        row.slider->setObjectName(QString("slider%1").arg(i));
        row.slider->setRange(kSensorOutputRange.min, kSensorOutputRange.max);
        // A click beside the handle, or Page Up/Down, moves the value by 1024.
        row.slider->setPageStep(1024);
        row.slider->setMinimumWidth(240);
        // A drag sends where it ends, not every position on the way: requests are queued, never dropped.
        row.slider->setTracking(false);
        row.value = new QLineEdit;
        row.value->setObjectName(QString("value%1").arg(i));
        row.value->setReadOnly(true);
        row.value->setMaximumWidth(70);
        grid->addWidget(row.enable, i, 0);
        grid->addWidget(row.slider, i, 1);
        grid->addWidget(row.value, i, 2);
        // With tracking off, valueChanged comes only when a drag ends or on a key or page step;
        // the QSignalBlocker in ShowMembers keeps the window's own setValue from arriving here.
        connect(row.slider, &QSlider::valueChanged, this, [this, i](int p) { OnSliderMoved(i, p); });
        // sliderMoved still fires on every step of a drag, so the value field follows the hand
        // while nothing is sent.
        connect(row.slider, &QSlider::sliderMoved, row.value, [value = row.value](int p) { value->setText(QString::number(p)); });
        // clicked, not toggled: the setChecked calls in ShowMembers do not send a request.
        connect(row.enable, &QCheckBox::clicked, this, [this, i](bool on) {
            SensorHardwareState wanted = m_members;
            wanted.switches[i] = on;
            Send(SensorOutputSwitchRequest(i, on), wanted);
        });
    }
    m_ovpReset->setObjectName("ovpReset");
    grid->addWidget(m_ovpReset, kSensorTestOutputs, 0);
    connect(m_ovpReset, &QCheckBox::clicked, this, [this](bool on) {
        SensorHardwareState wanted = m_members;
        wanted.ovpReset = on;
        Send(SensorOvpResetRequest(on), wanted);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // The first state comes from the readings already held for the card, before the first tick.
    m_members = SensorHardwareStateOf(m_device.Read(&DeviceImage::sensorReadings));
    ShowMembers();
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestHardwareSensor::OnTick);
    m_watch->Start();
}

void CDlgTestHardwareSensor::OnTick()
{
    // The card's readings come with every status the scheduler polls; nothing to ask for here.
    const SensorHardwareState reported = m_asked.Shown(SensorHardwareStateOf(m_device.Read(&DeviceImage::sensorReadings)));
    if (reported != m_members) {
        m_members = reported;
        ShowMembers();
    }
}

void CDlgTestHardwareSensor::OnSliderMoved(int output, int position)
{
    // A slider released where it started, or stepped back to the shown value, sends nothing.
    if (position == m_members.values[output])
        return;
    SensorHardwareState wanted = m_members;
    wanted.values[output] = position;
    Send(SensorOutputValueRequest(output, static_cast<uint16_t>(position)), wanted);
}

void CDlgTestHardwareSensor::Send(const SENSOR_TEST_COMMAND& request, const SensorHardwareState& wanted)
{
    // m_members and m_asked take the wanted state before the write, so the next tick keeps showing
    // the request instead of the old reading.
    m_members = wanted;
    m_asked.Written(wanted);
    m_device.Write(CMD_SENSOR_TEST, request);
    ShowMembers();
}

void CDlgTestHardwareSensor::ShowMembers()
{
    for (int i = 0; i < kSensorTestOutputs; ++i) {
        Row& row = m_rows[i];
        row.enable->setChecked(m_members.switches[i]);
        // A slider being dragged, and its value, stay with the hand that holds it.
        if (!row.slider->isSliderDown()) {
            row.value->setText(QString::number(m_members.values[i]));
            const QSignalBlocker quiet(row.slider);
            row.slider->setValue(m_members.values[i]);
        }
    }
    m_ovpReset->setChecked(m_members.ovpReset);
}
