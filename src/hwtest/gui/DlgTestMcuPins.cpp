/*
 * Shows and drives the MCU pins of the connected card, whichever of the three types it is. The
 * output check boxes come from McuPinCheckBoxes, and each click goes straight to m_test.Set for
 * its bit. Every input bit with a label gets a read-only field. m_outputs and m_inputs pair each
 * bit number with its widget. On each watch tick the inputs are always redrawn, but the outputs
 * only when m_test reports a read-back is due. OutputBox and InputField search those pairs and
 * return nullptr for a bit that has no widget.
 */
#include "hwtest/gui/DlgTestMcuPins.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestModeWatch.h"
#include "panes/StatusTexts.h"
#include "protocol/Device.h"

namespace {

// Any type other than main or relay gets the sensor title.
QString Title(uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_MAIN: return QStringLiteral("Test Main PCB MCU Pins");
    case DEVICE_TYPE_RELAY: return QStringLiteral("Test Relay PCB MCU Pins");
    default: return QStringLiteral("Test Sensor PCB MCU Pins");
    }
}

// Boxes a column: the sensor card's thirty pins in four columns, the others' in two or three.
constexpr int kBoxesPerColumn = 8;

} // namespace

CDlgTestMcuPins::CDlgTestMcuPins(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_test(session.Device(), session.Device().DeviceType()),
      m_watch(new CTestModeWatch(*this, session, std::move(prompt)))
{
    const uint32_t type = session.Device().DeviceType();
    setWindowTitle(Title(type));
    auto* outputs = new QGroupBox(tr("Outputs"));
    auto* grid = new QGridLayout(outputs);
    const auto boxes = McuPinCheckBoxes(type);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(boxes[i].text));
        box->setObjectName(QString("pin%1").arg(boxes[i].bit));
        const int bit = boxes[i].bit;
        // clicked, not toggled: the setChecked calls in ShowOutputs never call Set.
        connect(box, &QCheckBox::clicked, this, [this, bit](bool checked) { m_test.Set(bit, checked); });
        // The boxes fill one column before starting the next. Box 10, for example, goes to row 10
        // % 8 = 2 of column 10 / 8 = 1.
        grid->addWidget(box, static_cast<int>(i) % kBoxesPerColumn, static_cast<int>(i) / kBoxesPerColumn);
        m_outputs.emplace_back(bit, box);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(outputs, 1);
    QGroupBox* inputs = nullptr;
    // Bits without a label get no field. The group is created only when the first labelled bit is
    // found, so a card with no labelled inputs shows no Inputs box at all.
    for (int bit = 0; bit < 32; ++bit) {
        const std::string_view label = McuInputPinLabel(type, bit);
        if (label.empty())
            continue;
        if (!inputs) {
            inputs = new QGroupBox(tr("Inputs"));
            new QFormLayout(inputs);
        }
        auto* field = new QLineEdit;
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
        field->setObjectName(QString("input%1").arg(bit));
        field->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("MHighM")) + 12);
        // The cast holds because the only layout the group ever gets is the QFormLayout made when
        // it was created.
        static_cast<QFormLayout*>(inputs->layout())
            ->addRow(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())) + ":", field);
        m_inputs.emplace_back(bit, field);
    }
    if (inputs)
        row->addWidget(inputs, 0, Qt::AlignTop);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);

    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestMcuPins::OnTick);
    // Both sides are drawn once before the watch starts, so the window opens showing the card's
    // state.
    ShowOutputs();
    ShowInputs();
    m_watch->Start();
}

QCheckBox* CDlgTestMcuPins::OutputBox(int bit) const
{
    for (const auto& [b, box] : m_outputs)
        if (b == bit)
            return box;
    return nullptr;
}

QLineEdit* CDlgTestMcuPins::InputField(int bit) const
{
    for (const auto& [b, field] : m_inputs)
        if (b == bit)
            return field;
    return nullptr;
}

void CDlgTestMcuPins::OnTick()
{
    // Between read-backs, a box the user just clicked keeps its new state instead of being reset
    // to a reading taken before the write.
    if (m_test.ReadBackDue())
        ShowOutputs();
    ShowInputs();
}

void CDlgTestMcuPins::ShowOutputs()
{
    const uint32_t pins = m_test.Outputs();
    for (const auto& [bit, box] : m_outputs)
        box->setChecked((pins >> bit & 1) != 0);
}

void CDlgTestMcuPins::ShowInputs()
{
    const uint32_t pins = m_test.Inputs();
    for (const auto& [bit, field] : m_inputs) {
        const std::string_view text = PinLevelText(pins, bit);
        field->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}
