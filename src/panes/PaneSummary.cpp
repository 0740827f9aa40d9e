/*
 * A pane that shows one board's run state, its error list and the local time of the last accepted
 * refresh as three labels in a form. Refresh picks the status record by board kind. It clears the
 * labels when the device is not identified or is of another kind, so the pane never shows a record
 * of the wrong board. ClearValues puts a dash in each label, and the constructor calls it so the
 * pane starts empty.
 */
#include "panes/PaneSummary.h"

#include <QFormLayout>
#include <QLabel>
#include <QTime>

#include "protocol/Device.h"
#include "protocol/RecordText.h"

namespace {
const QString kNoValue = QStringLiteral("—");
}

CPaneSummary::CPaneSummary(int boardKind, QWidget* parent)
    : CDevicePane(parent), m_boardKind(boardKind), m_runState(new QLabel(this)), m_errors(new QLabel(this)),
      m_updated(new QLabel(this))
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(10, 8, 10, 8);
    form->setLabelAlignment(Qt::AlignRight);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_errors->setWordWrap(true);
    form->addRow(tr("Run state:"), m_runState);
    form->addRow(tr("Errors:"), m_errors);
    form->addRow(tr("Updated:"), m_updated);
    ClearValues();
}

void CPaneSummary::Refresh(const CDevice& device)
{
    // A kind of 0 follows the connected board. The check below then only requires that the board
    // is identified.
    const int kind = m_boardKind ? m_boardKind : static_cast<int>(device.DeviceType());
    if (!device.Identified() || static_cast<int>(device.DeviceType()) != kind) {
        ClearValues();
        return;
    }
    // Each case copies its own record's header and error word into these, so the formatting after
    // the switch is shared.
    STATUS_HEADER header{};
    uint16_t errors = 0;
    switch (kind) {
    case DEVICE_TYPE_MAIN: {
        const MAIN_STATUS s = device.Read(&DeviceImage::mainStatus);
        header = s.m_header;
        errors = s.m_errorFlags;
        break;
    }
    case DEVICE_TYPE_RELAY: {
        const RELAY_STATUS s = device.Read(&DeviceImage::relayStatus);
        header = s.m_header;
        errors = s.m_errorFlags;
        break;
    }
    case DEVICE_TYPE_SENSOR: {
        const SENSOR_STATUS s = device.Read(&DeviceImage::sensorStatus);
        header = s.m_header;
        errors = s.m_errorFlags;
        break;
    }
    // A kind with no case here has no status record to show.
    default:
        ClearValues();
        return;
    }
    const bool main = kind == DEVICE_TYPE_MAIN;
    const auto run = RunStateText(header.m_runState, header.m_initializeState, header.m_testState, main);
    m_runState->setText(QString::fromUtf8(run.data(), static_cast<int>(run.size())));
    QStringList lines;
    for (std::string_view e : ErrorFlagTexts(errors, main))
        lines.append(QString::fromUtf8(e.data(), static_cast<int>(e.size())));
    // Word wrap is on, so the label holds one error per line. With no error bit set, it reads
    // "None".
    m_errors->setText(lines.isEmpty() ? tr("None") : lines.join('\n'));
    // The PC's clock time of this refresh, not a time the board reported.
    m_updated->setText(QTime::currentTime().toString("HH:mm:ss"));
}

void CPaneSummary::ClearValues()
{
    m_runState->setText(kNoValue);
    m_errors->setText(kNoValue);
    m_updated->setText(kNoValue);
}
