/*
 * Builds the 4-20 mA dialog that the input and output dialogs share, around a C420Procedure it
 * owns. The constructor lays out the list, the two point radio buttons, Select All and Save
 * Changes. It wires every click and each timer tick to one procedure call followed by Show. Show
 * is the only path from the procedure's state to the widgets. Derived dialogs put their buttons
 * into Buttons(), override Show to refresh them, and supply OnSave.
 */
#include "calibration/gui/DlgCalibrate420.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "widgets/ListCtrlEx.h"

namespace {

// Converts a procedure string for display; QString::fromStdString reads the bytes as UTF-8.
QString Qt8(const std::string& text) { return QString::fromStdString(text); }

// These indices must follow the order passed to SetColumns in both variants: COL_LIVE is "Gas PWM"
// for outputs and "Gas ADC" for inputs, and the two calibration columns come next.
enum Column { COL_CHANNEL, COL_GAS, COL_MILLIAMPS, COL_LIVE, COL_AT4, COL_AT20, COL_STATUS };

} // namespace

CDlgCalibrate420::CDlgCalibrate420(std::unique_ptr<C420Procedure> procedure, bool output, QWidget* parent)
    : QDialog(parent), m_procedure(std::move(procedure)), m_list(new CListCtrlEx(this)),
      m_save(new QPushButton(QStringLiteral("Save\nChanges"), this)), m_selectAll(new QPushButton(this)),
      m_at4mA(new QRadioButton(tr("4 mA"), this)), m_at20mA(new QRadioButton(tr("20 mA"), this)),
      m_buttons(new QVBoxLayout), m_timer(new QTimer(this))
{
    setWindowTitle(output ? tr("Adjust 4-20 Outputs") : tr("Adjust 4-20 Inputs"));
    m_list->setObjectName("list");
    m_save->setObjectName("saveChanges");
    m_selectAll->setObjectName("selectAll");
    m_at4mA->setObjectName("point4mA");
    m_at20mA->setObjectName("point20mA");

    // The first heading follows the procedure's device type, so a sensor card shows "Sensor" and
    // anything else shows "Channel".
    const QString first = m_procedure->DeviceType() == DEVICE_TYPE_SENSOR ? tr("Sensor") : tr("Channel");
    if (output)
        m_list->SetColumns({{first, 50}, {tr("Gas"), 199}, {tr("Gas mA"), 70}, {tr("Gas PWM"), 70},
                            {tr("4 mA PWM"), 70}, {tr("20 mA PWM"), 70}, {tr("Status"), 84}});
    else
        m_list->SetColumns({{first, 50}, {tr("Gas"), 199}, {tr("Gas mA"), 70}, {tr("Gas ADC"), 70},
                            {tr("4 mA ADC"), 70}, {tr("20 mA ADC"), 70}, {tr("Status"), 85}});
    m_list->SetRows(m_procedure->RowCount());
    // The list asks this for each row, so rows the procedure marks as not in use are drawn
    // disabled and their clicks never reach OnRowClicked.
    m_list->SetRowUnavailable([this](int row) { return !m_procedure->Row(row).inUse; });
    // Leaves room for the header plus 17 rows at the default row height; with a 25 px header and
    // 30 px rows that is 25 + 17 × 30 = 535 px.
    m_list->setMinimumHeight(m_list->horizontalHeader()->height() + 17 * m_list->verticalHeader()->defaultSectionSize());

    auto* group = new QGroupBox(output ? tr("4-20 Output") : tr("4-20 Input"), this);
    auto* points = new QVBoxLayout(group);
    points->addWidget(m_at4mA);
    points->addWidget(m_at20mA);
    (m_procedure->Point() == Point420::At4mA ? m_at4mA : m_at20mA)->setChecked(true);

    auto* column = new QVBoxLayout;
    column->addLayout(m_buttons);
    column->addWidget(group);
    column->addWidget(m_selectAll);
    column->addStretch(1);
    column->addWidget(m_save);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(column);

    connect(m_list, &CListCtrlEx::RowClicked, this, &CDlgCalibrate420::OnRowClicked);
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        m_procedure->SelectAll();
        Show();
    });
    // The radio button is checked before these connections exist, so the initial point is not sent
    // back to the procedure as a change.
    for (Point420 point : {Point420::At4mA, Point420::At20mA})
        connect(PointButton(point), &QRadioButton::toggled, this, [this, point](bool on) {
            // toggled fires both for the button going off and for the one coming on; only the
            // newly checked point reaches SetPoint, once per change.
            if (!on)
                return;
            m_procedure->SetPoint(point);
            Show();
        });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_procedure->Tick();
        Show();
    });
    // Each tick advances the procedure and then redraws, so the live column keeps updating without
    // any click.
    m_timer->start(std::chrono::milliseconds(C420Procedure::kTick));
    // While the base class is being built, a derived override cannot run, so only the shared
    // widgets are filled here; each derived constructor calls Show again after adding its buttons.
    CDlgCalibrate420::Show();
}

void CDlgCalibrate420::Show()
{
    // Every row is rewritten on each call, including rows that did not change, so the list never
    // keeps stale text.
    for (int i = 0; i < m_procedure->RowCount(); ++i) {
        const Row420& r = m_procedure->Row(i);
        m_list->SetChecked(i, r.checked);
        m_list->SetText(i, COL_CHANNEL, Qt8(r.channel));
        m_list->SetText(i, COL_GAS, Qt8(r.gas));
        m_list->SetText(i, COL_MILLIAMPS, Qt8(r.milliamps));
        m_list->SetText(i, COL_LIVE, Qt8(r.live));
        m_list->SetText(i, COL_AT4, Qt8(r.at4mA));
        m_list->SetText(i, COL_AT20, Qt8(r.at20mA));
        m_list->SetText(i, COL_STATUS, Qt8(r.status));
    }
    m_selectAll->setText(CListCtrlEx::ButtonText(m_procedure->SelectAllText()));
}

void CDlgCalibrate420::OnRowClicked(int row)
{
    // Toggle reports whether the click changed anything; a redraw happens only then.
    if (m_procedure->Toggle(row))
        Show();
}
