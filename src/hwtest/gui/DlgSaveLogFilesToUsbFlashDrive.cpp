/*
 * Runs a save of the board's log files as a dialog over CSaveLogsRun. The constructor builds the
 * view, opens the run and starts a timer. Each tick advances the run and, when Tick returns true,
 * copies the run's SaveLogsShown into the labels, bars and button. Both ways out go through the
 * run: the button closes the dialog only when the run's Cancel returns true, while the close box
 * and Escape always cancel, stop the timer and close.
 */
#include "hwtest/gui/DlgSaveLogFilesToUsbFlashDrive.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "hwtest/gui/TestDialogFields.h"

CDlgSaveLogFilesToUsbFlashDrive::CDlgSaveLogFilesToUsbFlashDrive(CDevice& device, QWidget* parent)
    : QDialog(parent), m_run(device), m_timer(new QTimer(this))
{
    setWindowTitle("Save Sensor Readings and Log");
    m_status = new QLabel("Save Log Status");
    m_status->setObjectName("status");
    m_blocks = new QProgressBar;
    m_blocks->setObjectName("blocks");
    m_blocks->setTextVisible(false);
    m_savedSize = new QLabel;
    m_savedSize->setObjectName("savedSize");
    m_files = new QProgressBar;
    m_files->setObjectName("files");
    m_files->setTextVisible(false);
    m_fileCount = new QLabel;
    m_fileCount->setObjectName("fileCount");
    // Both value labels get the width of a four-digit byte count plus a margin, so the bars'
    // column does not jump as the text grows.
    const int textWidth = fontMetrics().horizontalAdvance("0,000 bytes  ");
    m_savedSize->setMinimumWidth(textWidth);
    m_fileCount->setMinimumWidth(textWidth);
    auto* bars = new QGridLayout;
    bars->addWidget(m_blocks, 0, 0);
    bars->addWidget(m_savedSize, 0, 1);
    bars->addWidget(m_files, 1, 0);
    bars->addWidget(m_fileCount, 1, 1);
    bars->setColumnStretch(0, 1);

    m_repeat = new QCheckBox("Repeat Forever");
    m_repeat->setObjectName("repeatForever");
    m_passes = ReadOnlyField("iterations");
    auto* form = new QFormLayout;
    form->addRow(m_repeat);
    form->addRow("Iterations:", m_passes);

    m_button = new QPushButton("Cancel");
    m_button->setObjectName("button");
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(m_button, QDialogButtonBox::ActionRole);
    connect(m_button, &QPushButton::clicked, this, &CDlgSaveLogFilesToUsbFlashDrive::OnButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(bars);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().horizontalAdvance(QString(60, 'x')));

    m_passes->setText("0");
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgSaveLogFilesToUsbFlashDrive::OnTick);
    // The run is opened before the timer starts, so the first tick, kTickMs later, already finds
    // an open run.
    m_run.Open();
    m_timer->start();
}

void CDlgSaveLogFilesToUsbFlashDrive::OnTick()
{
    // The Repeat Forever box is read on every tick, so ticking it during a save needs no restart;
    // when Tick returns false the view is left as it is.
    if (m_run.Tick(m_repeat->isChecked()))
        Show(m_run.Shown());
}

void CDlgSaveLogFilesToUsbFlashDrive::Show(const SaveLogsShown& s)
{
    m_savedSize->setText(QString::fromStdString(s.savedSize));
    ShowBoardProgress(*m_blocks, s.blocksDone, s.fileBlocks);
    ShowBoardProgress(*m_files, s.fileIndex, s.files);
    m_fileCount->setText(QString::fromStdString(s.fileCount));
    m_button->setText(QString::fromStdString(s.buttonText));
    m_status->setText(QString::fromStdString(s.status));
    m_passes->setText(QString::fromStdString(s.passes));
}

void CDlgSaveLogFilesToUsbFlashDrive::OnButton()
{
    // When Cancel returns false the dialog stays open and the timer keeps ticking, so the button's
    // text and the status go on following the run.
    if (m_run.Cancel()) {
        m_timer->stop();
        QDialog::accept();
    }
}

void CDlgSaveLogFilesToUsbFlashDrive::reject()
{
    m_run.Cancel();
    m_timer->stop();
    QDialog::reject();
}
