/*
 * Runs the main board's SD card tests over the SDCARD_STATUS record in the device image. m_shown
 * holds the record as last shown, and the iterations and block edits are read into it, while the
 * block count and days live in their own members. CDlgAnswerWait gates the flow: the constructor
 * waits for the first status answer before m_opened lets the tick work, and Send waits for the
 * request's acknowledge and then a fresh status read before refreshing. Between these, each watch
 * tick refreshes only when SdcardShowsAnew sees a change, and requests a new read.
 */
#include "hwtest/gui/DlgTestSdcard.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DataExchange.h"
#include "hwtest/MainTestCommand.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestDialogFields.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"
#include "widgets/DlgAnswerWait.h"

namespace {

QPushButton* Button(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

} // namespace

CDlgTestSdcard::CDlgTestSdcard(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(session.Device()), m_prompt(PromptOrMessageBox(prompt, this)),
      m_watch(new CTestModeWatch(*this, session, prompt)), m_answer(new CDlgAnswerWait(m_device, this))
{
    setWindowTitle("Test SD Card");
    // ShowMembers below shows this placeholder; the first Refresh replaces m_shown with the
    // board's record.
    m_shown.testIterations = 1000; // until the board has said what it last ran

    auto* statusBox = new QGroupBox("SD Card Status");
    auto* grid = new QGridLayout(statusBox);
    m_totalBlocks = AddGridField(*grid, 0, 0, "Total Blocks:", "totalBlocks");
    m_totalCapacity = AddGridField(*grid, 0, 1, "Total Capacity:", "totalCapacity");
    m_status = AddGridField(*grid, 1, 0, "Status:", "status");
    m_freeCapacity = AddGridField(*grid, 1, 1, "Free Capacity:", "freeCapacity");
    m_eventLogBlocks = AddGridField(*grid, 2, 0, "Event Log Blocks:", "eventLogBlocks");
    m_eventLogSize = AddGridField(*grid, 2, 1, "Event Log Size:", "eventLogSize");
    m_sensorDataBlocks = AddGridField(*grid, 3, 0, "Sensor Data Blocks:", "sensorDataBlocks");
    m_sensorDataSize = AddGridField(*grid, 3, 1, "Sensor Data Size:", "sensorDataSize");
    m_result = AddGridField(*grid, 4, 0, "Result:", "result");
    m_sensorDataDays = AddGridField(*grid, 4, 1, "Days of Sensor Readings:", "sensorDataDays");
    m_duration = AddGridField(*grid, 5, 0, "Duration:", "duration");
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_progressText = ProgressCount();
    // The bar spans three columns of row 6, with its count in the fourth.
    grid->addWidget(m_progress, 6, 0, 1, 3);
    grid->addWidget(m_progressText, 6, 3);

    auto* readWrite = new QGroupBox("Test SD Card Read/Write");
    auto* readWriteForm = new QFormLayout(readWrite);
    m_iterations = EditField("iterations");
    m_blockNumber = EditField("blockNumber");
    m_blockCount = EditField("blocks");
    m_testReadWrite = Button("Test Read/Write", "testReadWrite");
    readWriteForm->addRow("Iterations:", m_iterations);
    readWriteForm->addRow("Block Number:", m_blockNumber);
    readWriteForm->addRow("# blocks:", m_blockCount);
    readWriteForm->addRow(m_testReadWrite);

    auto* loop = new QGroupBox("Loop Test Communication");
    auto* loopForm = new QFormLayout(loop);
    m_tries = ReadOnlyField("tries");
    m_failures = ReadOnlyField("failures");
    m_testCommunication = Button("Test Communication", "testCommunication");
    loopForm->addRow("Tries:", m_tries);
    loopForm->addRow("Failures:", m_failures);
    loopForm->addRow(m_testCommunication);

    auto* fill = new QGroupBox("Fill SD Card With Demo Data");
    auto* fillForm = new QFormLayout(fill);
    m_daysOfData = EditField("daysOfData");
    m_fill = Button("Fill SD Card With Data", "fill");
    fillForm->addRow("Days of Data:", m_daysOfData);
    fillForm->addRow(m_fill);

    auto* tests = new QHBoxLayout;
    tests->addWidget(readWrite);
    tests->addWidget(loop);
    tests->addWidget(fill);

    m_stop = Button("Stop", "stop");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->addButton(m_stop, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_testReadWrite, &QPushButton::clicked, this, &CDlgTestSdcard::OnTestReadWrite);
    connect(m_testCommunication, &QPushButton::clicked, this, &CDlgTestSdcard::OnTestCommunication);
    connect(m_stop, &QPushButton::clicked, this, &CDlgTestSdcard::OnStop);
    connect(m_fill, &QPushButton::clicked, this, &CDlgTestSdcard::OnFill);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statusBox);
    layout->addLayout(tests);
    layout->addWidget(buttons);

    // Nothing acts before the board has said what its card is.
    for (QWidget* w : {static_cast<QWidget*>(m_testReadWrite), static_cast<QWidget*>(m_testCommunication),
                       static_cast<QWidget*>(m_fill), static_cast<QWidget*>(m_stop)})
        w->setEnabled(false);
    // Until the answer comes, the edits show the defaults: 1000 iterations, 5 blocks and 100 days.
    ShowMembers();
    m_device.RequestRead(CMD_READ_SDCARD_STATUS);
    // Only when the first status answer arrives is m_opened set, which OnTick waits for; Refresh
    // then enables the controls by the board's state.
    m_answer->Start(CMD_READ_SDCARD_STATUS, [this] {
        m_opened = true;
        Refresh();
        ShowMembers();
    });
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestSdcard::OnTick);
    m_watch->Start();
}

bool CDlgTestSdcard::ReadControls(bool quiet)
{
    // The lambda returns false in both modes, so each check below can return it directly.
    auto refuse = [&](QLineEdit* edit, const CError& error) {
        if (quiet)
            return false;
        m_prompt(QMessageBox::Critical, QString::fromStdString(error.Message()), QMessageBox::Ok);
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    // All four edits are read before any member is written, so one bad edit leaves every member as
    // it was.
    const CResult<uint32_t> iterations = DdxUnsigned(m_iterations->text().toStdString());
    if (!iterations)
        return refuse(m_iterations, iterations.Error());
    const CResult<uint32_t> block = DdxUnsigned(m_blockNumber->text().toStdString());
    if (!block)
        return refuse(m_blockNumber, block.Error());
    const CResult<uint32_t> blocks = DdxUnsigned(m_blockCount->text().toStdString());
    if (!blocks)
        return refuse(m_blockCount, blocks.Error());
    const CResult<double> days = DdxNumber(m_daysOfData->text().toStdString());
    if (!days)
        return refuse(m_daysOfData, days.Error());
    // Iterations and block go into m_shown, where the request builders take them from.
    m_shown.testIterations = *iterations;
    m_shown.testBlock = *block;
    m_blocks = *blocks;
    m_days = *days;
    return true;
}

void CDlgTestSdcard::ShowMembers()
{
    m_iterations->setText(QString::number(m_shown.testIterations));
    m_blockNumber->setText(QString::number(m_shown.testBlock));
    m_blockCount->setText(QString::number(m_blocks));
    m_daysOfData->setText(QString::fromStdString(DdxFormatNumber(m_days)));
}

void CDlgTestSdcard::Refresh()
{
    m_shown = ReadSdcardStatus(m_device.Read(&DeviceImage::sdcardStatus));
    const SdcardShown s = ShowSdcard(m_shown);
    // Elapsed seconds advance only while the board reports busy, so the duration freezes when a
    // test ends; started by Send at t and last seen busy at t+42 s, it stays 42.
    if (s.busy)
        m_elapsedSeconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_start).count();
    m_duration->setText(QString::fromStdString(DurationText(m_elapsedSeconds)));
    m_status->setText(QString::fromStdString(s.status));
    m_totalBlocks->setText(QString::fromStdString(s.totalBlocks));
    m_eventLogBlocks->setText(QString::fromStdString(s.eventLogBlocks));
    m_sensorDataBlocks->setText(QString::fromStdString(s.sensorDataBlocks));
    m_freeCapacity->setText(QString::fromStdString(s.freeCapacity));
    m_totalCapacity->setText(QString::fromStdString(s.totalCapacity));
    m_eventLogSize->setText(QString::fromStdString(s.eventLogSize));
    m_sensorDataSize->setText(QString::fromStdString(s.sensorDataSize));
    m_sensorDataDays->setText(QString::fromStdString(s.sensorDataDays));
    m_result->setText(QString::fromStdString(s.result));
    m_stop->setEnabled(s.stopEnabled);
    m_stop->setText("Stop");
    // The edits follow the same flag as the two test buttons.
    for (QWidget* w : {static_cast<QWidget*>(m_testReadWrite), static_cast<QWidget*>(m_testCommunication),
                       static_cast<QWidget*>(m_iterations), static_cast<QWidget*>(m_blockCount),
                       static_cast<QWidget*>(m_blockNumber), static_cast<QWidget*>(m_daysOfData)})
        w->setEnabled(s.testsEnabled);
    // Refresh disables Fill every time, whatever the board reports.
    m_fill->setEnabled(false);
    ShowBoardProgress(*m_progress, s.progress, s.progressMax);
    // The count shows the bar's value as ShowBoardProgress left it.
    m_progressText->setText(QString::number(m_progress->value()));
    m_tries->setText(QString::fromStdString(s.tries));
    m_failures->setText(QString::fromStdString(s.failures));
}

void CDlgTestSdcard::OnTick()
{
    // While an answer is awaited, the tick neither refreshes nor requests, leaving the status read
    // to the constructor's or Send's wait.
    if (!m_opened || m_answer->Waiting())
        return;
    const SdcardStatus now = ReadSdcardStatus(m_device.Read(&DeviceImage::sdcardStatus));
    // ReadControls runs only once a change is seen; it copies the typed block count and days into
    // their members, so ShowMembers after Refresh writes those back, while iterations and block
    // take the board's record. If an edit does not read, nothing is shown anew until it does.
    if (SdcardShowsAnew(m_shown, now) && ReadControls(true)) {
        Refresh();
        ShowMembers();
    }
    // A read is requested on every tick that gets this far, including ticks where nothing changed.
    m_device.RequestRead(CMD_READ_SDCARD_STATUS);
}

void CDlgTestSdcard::Send(const MAIN_TEST_COMMAND& request, bool restartsDuration)
{
    m_device.Write(CMD_MAIN_TEST, request);
    // Stop passes false, so the duration keeps counting from the start of the test it ends.
    if (restartsDuration) {
        m_start = Clock::now();
        m_elapsedSeconds = 0;
    }
    // Shown again once the board has taken the request and its card has been read after it
    // (the acknowledge has it read); nothing else acts meanwhile.
    for (QWidget* w : {static_cast<QWidget*>(m_testReadWrite), static_cast<QWidget*>(m_testCommunication),
                       static_cast<QWidget*>(m_stop)})
        w->setEnabled(false);
    // The status read is awaited only after the acknowledge, so the refresh shows the card after
    // the board took the request.
    m_answer->Start(CMD_MAIN_TEST, [this] {
        m_answer->Start(CMD_READ_SDCARD_STATUS, [this] {
            Refresh();
            ShowMembers();
        });
    });
}

void CDlgTestSdcard::OnTestReadWrite()
{
    if (!ReadControls(false))
        return;
    // The request is built from m_shown, which now carries the edits' iterations and block.
    const CResult<MAIN_TEST_COMMAND> request =
        SdcardReadWriteTestRequest(m_shown, m_shown.testIterations, m_shown.testBlock, m_blocks);
    if (!request) {
        m_prompt(QMessageBox::Critical, QString::fromStdString(request.Error().Message()), QMessageBox::Ok);
        return;
    }
    Send(*request, true);
}

void CDlgTestSdcard::OnTestCommunication()
{
    if (!ReadControls(false))
        return;
    // All edits must read, even though the communication request is built without them.
    Send(MainTestRequest(MAIN_TEST_SDCARD_COMMUNICATION), true);
}

void CDlgTestSdcard::OnStop() { Send(MainTestRequest(MAIN_TEST_SDCARD_STOP), false); }

void CDlgTestSdcard::OnFill()
{
    if (!ReadControls(false))
        return;
    const CResult<MAIN_TEST_COMMAND> request = SdcardFillTestRequest(m_shown, m_days);
    if (!request) {
        // "Maximum Days is %d" comes in a plain box, the minimum with the error icon.
        const auto icon = m_days >= 0.1 ? QMessageBox::NoIcon : QMessageBox::Critical;
        m_prompt(icon, QString::fromStdString(request.Error().Message()), QMessageBox::Ok);
        return;
    }
    Send(*request, true);
}
