/*
 * Runs the Modbus loop-back test against the MAIN_DIAGNOSTICS record in the device image. The
 * constructor fills message size and iterations from the record. After that, each watch tick
 * compares the record with the cached state, done count and maximum message size, refreshes only
 * on a change, and requests a new read. The one button sends CMD_MAIN_TEST with a request built
 * from the cached state, so what it does follows that state, as its text does.
 */
#include "hwtest/gui/DlgTestModbus.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DataExchange.h"
#include "hwtest/CommunicationTests.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

CDlgTestModbus::CDlgTestModbus(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(session.Device()), m_prompt(PromptOrMessageBox(prompt, this)),
      m_watch(new CTestModeWatch(*this, session, prompt))
{
    setWindowTitle("Test MODBUS");
    auto* group = new QGroupBox("Loop Back Test");
    auto* form = new QFormLayout(group);
    // Carriage-return line-feed pairs become plain line feeds for the label.
    form->addRow(new QLabel(QString(kModbusInstructionText).replace("\r\n", "\n")));
    m_status = new QLineEdit;
    m_status->setReadOnly(true);
    m_status->setObjectName("status");
    m_messageSize = new QLineEdit;
    m_messageSize->setObjectName("messageSize");
    m_iterations = new QLineEdit;
    m_iterations->setObjectName("iterations");
    form->addRow("Status:", m_status);
    form->addRow("Message Size:", m_messageSize);
    form->addRow("Iterations:", m_iterations);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_counter = new QLabel;
    m_counter->setObjectName("counter");
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress);
    progressRow->addWidget(m_counter);
    form->addRow(progressRow);
    m_button = new QPushButton("Test");
    m_button->setObjectName("test");
    form->addRow(m_button);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_button, &QPushButton::clicked, this, &CDlgTestModbus::OnButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    const MAIN_DIAGNOSTICS d = m_device.Read(&DeviceImage::mainDiagnostics);
    m_messageSize->setText(QString::number(d.m_modbusMessageSize));
    // m_iterationsMember is the progress bar's maximum; only here and in OnButton is it set, never
    // from the board's later records.
    m_iterationsMember = static_cast<int>(d.m_modbusIterations);
    m_iterations->setText(QString::number(m_iterationsMember));
    Refresh();
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestModbus::OnTick);
    m_watch->Start();
}

void CDlgTestModbus::Refresh()
{
    const MAIN_DIAGNOSTICS d = m_device.Read(&DeviceImage::mainDiagnostics);
    m_state = d.m_modbusTestState;
    m_maxMessageSize = d.m_modbusMaxMessageSize;
    m_done = d.m_modbusIterationsDone;
    m_status->setText(QString::fromUtf8(ModbusTestStateText(m_state)));
    m_button->setText(QString::fromStdString(ModbusButtonText(m_state)));
    // Range and value are set only when they differ, so ticks that change only the state leave the
    // bar untouched.
    if (m_progress->maximum() != m_iterationsMember)
        m_progress->setRange(0, m_iterationsMember);
    if (m_progress->value() != static_cast<int>(m_done))
        m_progress->setValue(static_cast<int>(m_done));
    m_counter->setText(QString::number(m_done));
}

void CDlgTestModbus::OnTick()
{
    const MAIN_DIAGNOSTICS d = m_device.Read(&DeviceImage::mainDiagnostics);
    // The record compared is whatever the image holds now; the read requested below is seen on a
    // later tick.
    if (d.m_modbusIterationsDone != m_done || d.m_modbusTestState != m_state || d.m_modbusMaxMessageSize != m_maxMessageSize)
        Refresh();
    m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}

void CDlgTestModbus::OnButton()
{
    // Iterations are checked before the message size, and each failure focuses its own edit.
    const CResult<int> iterations =
        DdxInteger(m_iterations->text().toStdString(), kModbusIterationsMin, kModbusIterationsMax);
    if (!iterations) {
        m_prompt(QMessageBox::Critical, QString::fromStdString(iterations.Error().Message()), QMessageBox::Ok);
        m_iterations->setFocus();
        m_iterations->selectAll();
        return;
    }
    const CResult<int> size = DdxInteger(m_messageSize->text().toStdString(), 0, INT32_MAX);
    if (!size) {
        m_prompt(QMessageBox::Critical, QString::fromStdString(size.Error().Message()), QMessageBox::Ok);
        m_messageSize->setFocus();
        m_messageSize->selectAll();
        return;
    }
    // The new maximum is kept even when the request below is refused.
    m_iterationsMember = *iterations;
    // ModbusButtonRequest decides from the last shown state and the board's maximum message size;
    // a refusal is shown and nothing is written.
    const auto request = ModbusButtonRequest(m_state, m_maxMessageSize, static_cast<uint32_t>(*size),
                                             static_cast<uint32_t>(*iterations));
    if (!request) {
        m_prompt(QMessageBox::Critical, QString::fromStdString(request.Error().Message()), QMessageBox::Ok);
        return;
    }
    m_device.Write(CMD_MAIN_TEST, *request);
    // Refresh shows the cached record; the board's answer to the request appears through the tick.
    Refresh();
}
