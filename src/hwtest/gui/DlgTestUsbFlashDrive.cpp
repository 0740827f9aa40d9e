/*
 * Runs the USB flash drive test dialog: read-only drive fields, three edits for the test's
 * iterations, file count and file size, a progress bar and one Test button. The constructor shows
 * the member defaults, asks for the SD card and drive status, and sets m_opened once both answers
 * have come in turn. Refresh copies the board's test parameters into the members and fills every
 * field from ShowUsbDrive; ShowMembers then writes the members into the edits, and every caller of
 * Refresh follows it with ShowMembers. Ticks wait for the opening and for any pending answer,
 * refresh only when UsbDriveShowsAnew reports a change, and ask for both statuses again.
 */
#include "hwtest/gui/DlgTestUsbFlashDrive.h"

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
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestDialogFields.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"
#include "widgets/DlgAnswerWait.h"

CDlgTestUsbFlashDrive::CDlgTestUsbFlashDrive(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(session.Device()), m_prompt(PromptOrMessageBox(prompt, this)),
      m_watch(new CTestModeWatch(*this, session, prompt)), m_answer(new CDlgAnswerWait(m_device, this))
{
    setWindowTitle("Test USB Flash Drive");
    auto* statusBox = new QGroupBox("Usb Flash Drive Status");
    auto* grid = new QGridLayout(statusBox);
    m_status = AddGridField(*grid, 0, 0, "Status:", "status");
    m_error = AddGridField(*grid, 0, 1, "Error:", "error");
    m_totalCapacity = AddGridField(*grid, 1, 0, "Total Capacity:", "totalCapacity");
    m_freeCapacity = AddGridField(*grid, 1, 1, "Free Capacity:", "freeCapacity");
    m_logSize = AddGridField(*grid, 2, 0, "Log Size:", "logSize");
    m_sensorSize = AddGridField(*grid, 2, 1, "Sensor Size:", "sensorSize");
    m_dfuFile = AddGridField(*grid, 3, 0, "DFU File:", "dfuFile");
    m_logFiles = AddGridField(*grid, 3, 1, "Log Files:", "logFiles");

    auto* testBox = new QGroupBox("Usb Flash Drive Test");
    auto* form = new QFormLayout(testBox);
    m_testStatus = ReadOnlyField("testStatus");
    m_iterationsEdit = EditField("iterations");
    m_filesEdit = EditField("files");
    m_fileSizeEdit = EditField("fileSize");
    form->addRow("Status:", m_testStatus);
    form->addRow("Iterations:", m_iterationsEdit);
    form->addRow("# of Files:", m_filesEdit);
    form->addRow("File Size:", m_fileSizeEdit);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_progressText = ProgressCount();
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress);
    progressRow->addWidget(m_progressText);
    form->addRow(progressRow);
    m_button = new QPushButton("Test");
    m_button->setObjectName("test");
    m_button->setEnabled(false); // until the board has said what drive it has
    form->addRow(m_button);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_button, &QPushButton::clicked, this, &CDlgTestUsbFlashDrive::OnButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statusBox);
    layout->addWidget(testBox);
    layout->addWidget(buttons);

    // Until the board answers, the edits show the member defaults.
    ShowMembers();
    m_device.RequestRead(CMD_READ_SDCARD_STATUS);
    m_device.RequestRead(CMD_READ_USB_DRIVE_STATUS);
    // The waits are chained: the drive status wait starts only when the SD card answer has come,
    // and only then is m_opened set.
    m_answer->Start(CMD_READ_SDCARD_STATUS, [this] {
        m_answer->Start(CMD_READ_USB_DRIVE_STATUS, [this] {
            m_opened = true;
            Refresh();
            ShowMembers();
        });
    });
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestUsbFlashDrive::OnTick);
    m_watch->Start();
}

bool CDlgTestUsbFlashDrive::ReadControls()
{
    QLineEdit* const edits[] = {m_iterationsEdit, m_filesEdit, m_fileSizeEdit};
    uint32_t values[3] = {};
    // All three are parsed before any member is set: with "12x" as the file count, m_iterations
    // keeps its old value too, and the file count edit is focused and selected.
    for (int i = 0; i < 3; ++i) {
        const CResult<uint32_t> value = DdxUnsigned(edits[i]->text().toStdString());
        if (!value) {
            m_prompt(QMessageBox::Critical, QString::fromStdString(value.Error().Message()), QMessageBox::Ok);
            edits[i]->setFocus();
            edits[i]->selectAll();
            return false;
        }
        values[i] = *value;
    }
    m_iterations = values[0];
    m_files = values[1];
    m_fileSize = values[2];
    return true;
}

void CDlgTestUsbFlashDrive::ShowMembers()
{
    m_iterationsEdit->setText(QString::number(m_iterations));
    m_filesEdit->setText(QString::number(m_files));
    m_fileSizeEdit->setText(QString::number(m_fileSize));
}

void CDlgTestUsbFlashDrive::Refresh()
{
    // m_shown is what OnTick compares fresh reads with.
    m_shown = ReadUsbDriveStatus(m_device.Read(&DeviceImage::usbDriveStatus));
    const SdcardStatus card = ReadSdcardStatus(m_device.Read(&DeviceImage::sdcardStatus));
    // The members take the board's parameters; only a following ShowMembers puts them into the
    // edits.
    m_iterations = m_shown.testIterations;
    m_files = m_shown.testFiles;
    m_fileSize = m_shown.testFileSize;
    const UsbDriveShown s = ShowUsbDrive(m_shown, card);
    m_logFiles->setText(QString::fromStdString(s.logFiles));
    m_testStatus->setText(QString::fromStdString(s.testStatus));
    m_button->setText(QString::fromStdString(s.buttonText));
    m_button->setEnabled(s.buttonEnabled);
    for (QLineEdit* edit : {m_iterationsEdit, m_filesEdit, m_fileSizeEdit})
        edit->setEnabled(s.editsEnabled);
    ShowBoardProgress(*m_progress, s.progress, s.progressMax);
    m_progressText->setText(QString::number(s.progress));
    m_status->setText(QString::fromStdString(s.driveStatus));
    m_error->setText(QString::fromStdString(s.error));
    m_logSize->setText(QString::fromStdString(s.logSize));
    m_sensorSize->setText(QString::fromStdString(s.sensorSize));
    m_freeCapacity->setText(QString::fromStdString(s.freeCapacity));
    m_totalCapacity->setText(QString::fromStdString(s.totalCapacity));
    m_dfuFile->setText(QString::fromStdString(s.dfuFile));
}

void CDlgTestUsbFlashDrive::OnTick()
{
    // Before the opening answers, or while a wait runs, the tick does nothing, so the wait's own
    // callback does the refresh.
    if (!m_opened || m_answer->Waiting())
        return;
    // Only a change the board reports refreshes; otherwise ShowMembers would overwrite what the
    // user is typing on every tick.
    if (UsbDriveShowsAnew(m_shown, ReadUsbDriveStatus(m_device.Read(&DeviceImage::usbDriveStatus)))) {
        Refresh();
        ShowMembers();
    }
    // These are requested after the check, so their answers are compared on the next tick.
    m_device.RequestRead(CMD_READ_SDCARD_STATUS);
    m_device.RequestRead(CMD_READ_USB_DRIVE_STATUS);
}

void CDlgTestUsbFlashDrive::OnButton()
{
    // A bad edit stops here, with nothing sent and the members unchanged.
    if (!ReadControls())
        return;
    // A running test is stopped whatever the edits hold: the board's word decides, not the copy.
    const UsbDriveStatus drive = ReadUsbDriveStatus(m_device.Read(&DeviceImage::usbDriveStatus));
    // A request that UsbDriveTestRequestFor refuses for this drive and these values is shown as an
    // error, and nothing is written.
    const CResult<MAIN_TEST_COMMAND> request = UsbDriveTestRequestFor(drive, m_fileSize, m_files, m_iterations);
    if (!request) {
        m_prompt(QMessageBox::Critical, QString::fromStdString(request.Error().Message()), QMessageBox::Ok);
        return;
    }
    m_device.Write(CMD_MAIN_TEST, *request);
    // Shown again once the board has taken it and the drive has been read after it.
    m_button->setEnabled(false);
    // The button comes back through Refresh, which sets its enabled state from the drive status
    // read after the board's answer.
    m_answer->Start(CMD_MAIN_TEST, [this] {
        m_answer->Start(CMD_READ_USB_DRIVE_STATUS, [this] {
            Refresh();
            ShowMembers();
        });
    });
}
