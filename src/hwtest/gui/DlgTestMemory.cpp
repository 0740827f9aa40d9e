/*
 * Runs the SDRAM test dialog as a view over CMemoryTest: the constructor builds the controls from
 * the default MemoryTestSettings, opens the test and starts the test-mode watch. While the test is
 * Opening, each watch tick advances it, and when it reaches Idle the board's memory range fills
 * the address edits once. Start and Stop first copy the controls into m_settings through
 * ReadControls and then hand them to CMemoryTest. A started run is followed by the 500 ms refresh
 * timer until it is no longer Running, and ApplyEnabling follows every change of type, state or
 * result.
 */
#include "hwtest/gui/DlgTestMemory.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DataExchange.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestDialogFields.h"
#include "hwtest/gui/TestModeWatch.h"

namespace {

// A group of radio buttons, ids 0.. in order, named `name`0.. for tests.
QGroupBox* RadioGroup(const QString& title, const QStringList& texts, QButtonGroup* group, const QString& name)
{
    // Button ids are the indices of `texts`, so the texts must be given in the order of the enum
    // the group stands for; the constructor checks a button by casting the enum to an id, and
    // ReadControls casts checkedId back.
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < texts.size(); ++i) {
        auto* radio = new QRadioButton(texts[i]);
        radio->setObjectName(name + QString::number(i));
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    return box;
}

// A hexadecimal edit followed by "H".
QWidget* HexRow(QLineEdit* edit)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    layout->addWidget(new QLabel("H"));
    return row;
}

} // namespace

CDlgTestMemory::CDlgTestMemory(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_test(session.Device()), m_prompt(PromptOrMessageBox(prompt, this)),
      m_watch(new CTestModeWatch(*this, session, prompt)), m_refresh(new QTimer(this))
{
    setWindowTitle("Test SDRAM Memory");
    m_start = new QLineEdit(QString::fromStdString(m_settings.start));
    m_start->setObjectName("startAddress");
    m_end = new QLineEdit(QString::fromStdString(m_settings.end));
    m_end->setObjectName("endAddress");
    m_data = new QLineEdit(QString::fromStdString(m_settings.data));
    m_data->setObjectName("data");
    m_iterations = new QLineEdit(QString::number(m_settings.iterations));
    m_iterations->setObjectName("iterations");
    auto* fields = new QFormLayout;
    fields->addRow("Start Address:", HexRow(m_start));
    fields->addRow("End Address:", HexRow(m_end));
    fields->addRow("Data:", HexRow(m_data));
    fields->addRow("Iterations:", m_iterations);

    m_type = new QButtonGroup(this);
    m_access = new QButtonGroup(this);
    m_size = new QButtonGroup(this);
    auto* groups = new QHBoxLayout;
    groups->addWidget(RadioGroup("Test Type", {"Scope Loop", "Write/Verify", "Full Test"}, m_type, "testType"));
    groups->addWidget(RadioGroup("Access Type", {"Read", "Write"}, m_access, "accessType"));
    groups->addWidget(RadioGroup("Access Size", {"8 bit", "16 bit", "32 bit"}, m_size, "accessSize"));
    m_type->button(static_cast<int>(m_settings.type))->setChecked(true);
    m_access->button(static_cast<int>(m_settings.accessType))->setChecked(true);
    m_size->button(static_cast<int>(m_settings.accessSize))->setChecked(true);
    // A type change reads every control so that ApplyEnabling sees the new type; the message
    // ReadControls may return is not shown here.
    connect(m_type, &QButtonGroup::idClicked, this, [this] {
        ReadControls();
        ApplyEnabling();
    });

    auto* errors = new QGroupBox("Errors");
    auto* errorForm = new QFormLayout(errors);
    m_errorTotal = ReadOnlyField("errorTotal");
    m_errorAddress = ReadOnlyField("errorAddress");
    m_errorData = ReadOnlyField("errorData");
    errorForm->addRow("Total:", m_errorTotal);
    errorForm->addRow("Address:", m_errorAddress);
    errorForm->addRow("Data:", m_errorData);

    m_progressText = new QLabel;
    m_progressText->setObjectName("progressText");
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_progressText->hide();
    m_progress->hide();

    m_startButton = new QPushButton("Start");
    m_startButton->setObjectName("start");
    m_stopButton = new QPushButton("Stop");
    m_stopButton->setObjectName("stop");
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancel");
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(m_startButton, QDialogButtonBox::ActionRole);
    buttons->addButton(m_stopButton, QDialogButtonBox::ActionRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(m_startButton, &QPushButton::clicked, this, &CDlgTestMemory::OnStart);
    connect(m_stopButton, &QPushButton::clicked, this, &CDlgTestMemory::OnStop);
    connect(cancel, &QPushButton::clicked, this, &CDlgTestMemory::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(groups);
    layout->addWidget(errors);
    layout->addWidget(m_progressText);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);

    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &CDlgTestMemory::OnRefreshTick);
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestMemory::OnWatchTick);
    // Open comes before ApplyEnabling so the first enabling already sees the state Open leaves;
    // Start waits for Idle, which OnWatchTick reaches.
    m_test.Open();
    ApplyEnabling();
    m_watch->Start();
}

std::optional<QString> CDlgTestMemory::ReadControls()
{
    // Iterations are checked before any member of m_settings is written, so a bad number leaves
    // every setting as it was; address and data texts are copied as typed, unchecked here.
    const CResult<int> iterations = DdxInteger(m_iterations->text().toStdString(), INT32_MIN, INT32_MAX);
    if (!iterations) {
        m_iterations->setFocus();
        m_iterations->selectAll();
        return QString::fromStdString(iterations.Error().Message());
    }
    m_settings.iterations = *iterations;
    m_settings.start = m_start->text().toStdString();
    m_settings.end = m_end->text().toStdString();
    m_settings.data = m_data->text().toStdString();
    m_settings.type = static_cast<MemoryTestType>(m_type->checkedId());
    m_settings.accessType = static_cast<MemoryAccessType>(m_access->checkedId());
    m_settings.accessSize = static_cast<MemoryAccessSize>(m_size->checkedId());
    return std::nullopt;
}

void CDlgTestMemory::ApplyEnabling()
{
    const MemoryTestEnabling e = MemoryTestEnablingRule(m_settings.type, m_test.Running());
    for (QAbstractButton* b : m_access->buttons())
        b->setEnabled(e.accessType);
    m_data->setEnabled(e.data);
    for (QAbstractButton* b : m_size->buttons())
        b->setEnabled(e.accessSize);
    m_iterations->setEnabled(e.iterations);
    // Nothing starts before the board has said where its memory is.
    m_startButton->setEnabled(e.start && m_test.State() == MemoryTestState::Idle);
    m_stopButton->setEnabled(e.stop);
}

void CDlgTestMemory::OnStart()
{
    if (auto problem = ReadControls()) {
        m_prompt(QMessageBox::Critical, *problem, QMessageBox::Ok);
        return;
    }
    // Start returns an error when it refuses the settings; only on success is the first Refresh
    // shown at once and the 500 ms timer started, which Refresh stops itself once the run ends.
    if (auto refused = m_test.Start(m_settings)) {
        m_prompt(QMessageBox::Critical, QString::fromStdString(refused->Message()), QMessageBox::Ok);
        return;
    }
    Refresh();
    m_refresh->start();
}

void CDlgTestMemory::OnStop()
{
    // A number that does not read ends the click without a message; ReadControls has still focused
    // the iterations edit.
    if (ReadControls())
        return;
    if (auto refused = m_test.Stop(m_settings))
        m_prompt(QMessageBox::Critical, QString::fromStdString(refused->Message()), QMessageBox::Ok);
}

void CDlgTestMemory::reject()
{
    // A running test is stopped with the current controls; if they do not read, the message is
    // shown and the dialog stays open.
    if (m_test.Running()) {
        if (auto problem = ReadControls()) {
            m_prompt(QMessageBox::Critical, *problem, QMessageBox::Ok);
            return; // the dialog stays open
        }
        m_test.Stop(m_settings);
    }
    // Both timers stop before QDialog::reject, so no tick reaches the test of a closing dialog.
    m_watch->Stop();
    m_refresh->stop();
    QDialog::reject();
}

void CDlgTestMemory::OnWatchTick()
{
    // Opening follows the board on the watch's tick; the run's refresh has its own 500 ms.
    if (m_test.State() != MemoryTestState::Opening)
        return;
    // A failed opening stops the watch itself and goes to QDialog::reject directly, not through
    // the override.
    if (auto error = m_test.Tick()) {
        m_watch->Stop();
        m_prompt(QMessageBox::Critical, QString::fromStdString(error->Message()), QMessageBox::Ok);
        QDialog::reject();
        return;
    }
    // With the guard above, this runs only on the tick where opening ends, and m_rangeShown keeps
    // it to once.
    if (m_test.State() == MemoryTestState::Idle && !m_rangeShown) {
        m_rangeShown = true;
        m_start->setText(MemoryAddressText(m_test.MemoryStart()).c_str());
        m_end->setText(MemoryAddressText(m_test.MemoryEnd()).c_str());
        ApplyEnabling();
    }
}

void CDlgTestMemory::OnRefreshTick()
{
    // The result of Tick is not used here; Refresh shows whatever the test now holds, including
    // the end of a run.
    m_test.Tick();
    Refresh();
}

void CDlgTestMemory::Refresh()
{
    // Stopping the timer here ends the cycle OnStart began as soon as the test no longer runs,
    // whatever stopped it.
    if (!m_test.Running()) {
        m_refresh->stop();
        m_progress->hide();
        m_progressText->hide();
    } else {
        const MemoryTestResult& r = m_test.Result();
        m_progress->setRange(0, static_cast<int>(r.iterationsTotal));
        m_progress->setValue(static_cast<int>(r.iterationsDone));
        m_progressText->setText(QString::fromStdString(m_test.ProgressText()));
        m_progress->show();
        m_progressText->show();
    }
    // The data error is formatted by the size radio checked now, not by m_settings, so a size
    // change shows at the next refresh.
    const MemoryAccessSize size = static_cast<MemoryAccessSize>(m_size->checkedId());
    m_errorTotal->setText(QString::fromStdString(m_test.ErrorTotalText()));
    m_errorAddress->setText(QString::fromStdString(m_test.ErrorAddressText()));
    m_errorData->setText(QString::fromStdString(m_test.ErrorDataText(size)));
    ApplyEnabling();
}
