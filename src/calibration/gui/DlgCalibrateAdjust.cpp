/*
 * Drives the dialog that the fresh-air and gas adjustments share, over a CAdjustProcedure it
 * builds from the device, the kind and the caller's selection. The constructor chooses the columns
 * by kind and wires the buttons and the timer. It then opens the procedure, sizes the list from
 * its rows, draws once and starts the timer. Every handler calls one procedure action and then
 * Show, which also disables the action buttons while the procedure is busy. Close runs from both
 * done and the destructor.
 */
#include "calibration/gui/DlgCalibrateAdjust.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "calibration/gui/DlgAdjustAutocal.h"
#include "protocol/Device.h"
#include "widgets/ListCtrlEx.h"

namespace {

QString Qt8(const std::string& text) { return QString::fromStdString(text); }

// Both layouts share their first three columns, so Show writes channel, gas and reading with the
// AIR_ indices for either kind. Column 3 differs: it is ADC for fresh air and Autocal for gas.
enum FreshAirColumn { AIR_CHANNEL, AIR_GAS, AIR_READING, AIR_ADC, AIR_ZERO, AIR_STATUS };
enum GasColumn { GAS_CHANNEL, GAS_GAS, GAS_READING, GAS_AUTOCAL, GAS_ADC, GAS_SPAN, GAS_STATUS };

} // namespace

CDlgCalibrateAdjust::CDlgCalibrateAdjust(CDevice& device, AdjustKind kind, std::span<const bool> selection,
                                         QWidget* parent)
    : QDialog(parent), m_procedure(std::make_unique<CAdjustProcedure>(device, kind, selection)),
      m_list(new CListCtrlEx(this)), m_start(new QPushButton(this)), m_selectAll(new QPushButton(this)),
      m_timer(new QTimer(this))
{
    const bool gas = kind == AdjustKind::Gas;
    setWindowTitle(gas ? tr("Adjust Calibrated Gas Settings") : tr("Adjust Fresh Air Settings"));
    m_list->setObjectName("list");
    m_start->setObjectName("start");
    m_selectAll->setObjectName("selectAll");
    // The gas caption passes through CListCtrlEx::ButtonText, while the fresh-air caption is used
    // as written.
    m_start->setText(gas ? CListCtrlEx::ButtonText("Gas\r\nAdjust") : QStringLiteral("Fresh Air\nAdjust"));

    const QString first = device.DeviceType() == DEVICE_TYPE_SENSOR ? tr("Sensor") : tr("Channel");
    if (gas)
        m_list->SetColumns({{first, 50}, {tr("Gas"), 199}, {tr("Reading"), 80}, {tr("Autocal"), 80}, {tr("ADC"), 45},
                            {tr("Span"), 45}, {tr("Status"), 140}});
    else
        m_list->SetColumns({{first, 50}, {tr("Gas"), 199}, {tr("Reading"), 80}, {tr("ADC"), 45}, {tr("Zero"), 45},
                            {tr("Status"), 150}});

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_selectAll);
    // Only the gas dialog creates Change Autocal; for fresh air m_changeAutocal stays null, which
    // Show checks before using it.
    if (gas) {
        m_changeAutocal = new QPushButton(tr("Change\nAutocal"), this);
        m_changeAutocal->setObjectName("changeAutocal");
        buttons->addWidget(m_changeAutocal);
        connect(m_changeAutocal, &QPushButton::clicked, this, &CDlgCalibrateAdjust::OnChangeAutocal);
    }
    buttons->addStretch(1);
    // The Close button emits rejected, so closing goes through reject and done like the close box
    // and Escape do.
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Vertical, this);
    connect(close, &QDialogButtonBox::rejected, this, &CDlgCalibrateAdjust::reject);
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_list, &CListCtrlEx::RowClicked, this, &CDlgCalibrateAdjust::OnRowClicked);
    connect(m_start, &QPushButton::clicked, this, &CDlgCalibrateAdjust::OnStart);
    connect(m_selectAll, &QPushButton::clicked, this, &CDlgCalibrateAdjust::OnSelectAll);
    connect(m_timer, &QTimer::timeout, this, &CDlgCalibrateAdjust::OnTick);

    // The procedure is opened before its rows are counted, marked and drawn.
    m_procedure->Open();
    m_list->SetRows(m_procedure->RowCount());
    // A channel that does not take part is drawn disabled and its clicks are not passed on.
    m_list->SetRowUnavailable([this](int row) { return !m_procedure->Row(row).takesPart; });
    m_list->setMinimumHeight(m_list->horizontalHeader()->height() + 17 * m_list->verticalHeader()->defaultSectionSize());
    Show();
    // The timer starts last, so the first tick comes after the first full draw.
    m_timer->start(std::chrono::milliseconds(CAdjustProcedure::kTick));
}

// Covers a dialog destroyed without going through done; after a normal close, Close runs a second
// time here.
CDlgCalibrateAdjust::~CDlgCalibrateAdjust() { m_procedure->Close(); }

void CDlgCalibrateAdjust::done(int result)
{
    // Stopping the timer first keeps any later tick away from the procedure once it is closed; the
    // dialog object can outlive exec.
    m_timer->stop();
    m_procedure->Close();
    QDialog::done(result);
}

void CDlgCalibrateAdjust::Show()
{
    const bool gas = m_procedure->Kind() == AdjustKind::Gas;
    for (int i = 0; i < m_procedure->RowCount(); ++i) {
        const AdjustRow& r = m_procedure->Row(i);
        m_list->SetChecked(i, r.checked);
        m_list->SetText(i, AIR_CHANNEL, Qt8(r.channel));
        m_list->SetText(i, AIR_GAS, Qt8(r.gas));
        m_list->SetText(i, AIR_READING, Qt8(r.reading));
        if (gas) {
            m_list->SetText(i, GAS_AUTOCAL, Qt8(r.autocal));
            m_list->SetText(i, GAS_ADC, Qt8(r.adc));
            m_list->SetText(i, GAS_SPAN, Qt8(r.calibrated));
            m_list->SetText(i, GAS_STATUS, Qt8(r.status));
        } else {
            m_list->SetText(i, AIR_ADC, Qt8(r.adc));
            m_list->SetText(i, AIR_ZERO, Qt8(r.calibrated));
            m_list->SetText(i, AIR_STATUS, Qt8(r.status));
        }
    }
    m_selectAll->setText(CListCtrlEx::ButtonText(m_procedure->SelectAllText()));
    // While the procedure is busy, start, Select All and Change Autocal are disabled; clicks on
    // rows still go to Toggle.
    const bool idle = !m_procedure->Busy();
    m_start->setEnabled(idle);
    m_selectAll->setEnabled(idle);
    if (m_changeAutocal)
        m_changeAutocal->setEnabled(idle);
}

void CDlgCalibrateAdjust::OnTick()
{
    m_procedure->Tick();
    Show();
}

void CDlgCalibrateAdjust::OnRowClicked(int row)
{
    if (m_procedure->Toggle(row))
        Show();
}

void CDlgCalibrateAdjust::OnSelectAll()
{
    m_procedure->SelectAll();
    Show();
}

void CDlgCalibrateAdjust::OnStart()
{
    // Start returns a message when it refuses to run, for example when no channel is checked. The
    // redraw happens either way so the busy state shows at once.
    if (const std::optional<std::string> message = m_procedure->Start())
        ShowDlgMessage(this, m_prompts, Qt8(*message));
    Show();
}

void CDlgCalibrateAdjust::OnChangeAutocal()
{
    // If the present auto-cal value cannot be had, its error is shown and the edit dialog is never
    // opened.
    const CResult<std::string> value = m_procedure->AutocalText();
    if (!value) {
        ShowDlgMessage(this, m_prompts, Qt8(value.Error().Text()));
        return;
    }
    // The edit dialog hands each OK to SetAutocal. A returned message keeps that dialog open; its
    // exit code is ignored and the list is redrawn either way.
    CDlgAdjustAutocal dialog(
        Qt8(*value), [this](const std::string& text) { return m_procedure->SetAutocal(text); }, m_prompts, this);
    dialog.exec();
    Show();
}
