/*
 * Builds the Modbus settings dialog: a link-kind choice, a port list filled from discovery and the
 * stored port, and read-only fields for the board's slave baud, parity and address. The board's IP
 * address comes from a diagnostics read that a 5 ms timer polls for up to kDiagnosticsLimitMs, so
 * the constructor never blocks. OK writes the chosen kind and the port's stable name to the
 * settings file, and the dialog closes only when that write succeeds.
 */
#include "modbus/gui/DlgModbusSerialSetting.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "modbus/ModbusTCP.h"
#include "protocol/Device.h"

namespace {

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

CDlgModbusSerialSetting::CDlgModbusSerialSetting(const MODBUS_VIEW_CONTEXT& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setWindowTitle(tr("Modbus Communications Settings"));
    const MODBUS_VIEW_SETTINGS stored = ReadModbusViewSettings(m_context.settingsPath);
    // Without a device, the fields show the texts of a default-constructed configuration.
    const MAIN_CONFIGURATION configuration =
        m_context.device ? m_context.device->Read(&DeviceImage::mainConfiguration) : MAIN_CONFIGURATION{};

    m_connectionType = new QComboBox(this);
    m_connectionType->setObjectName(QStringLiteral("connectionType"));
    for (const char* text : kModbusConnectionTypeTexts)
        m_connectionType->addItem(QString::fromLatin1(text));
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("comPort"));
    m_port->setMinimumContentsLength(28);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FillPorts(stored.m_port);

    m_address = ReadOnlyEdit(this, "ipAddress", QString());
    // A simulated controller replaces both the shown address and the shown IP port with its own
    // slave's.
    const bool simulated = !m_context.simulatedTcpHost.empty();
    const QString port = QString::number(simulated ? m_context.simulatedTcpPort : kModbusTcpPort);

    auto* form = new QFormLayout;
    form->addRow(tr("Connection:"), m_connectionType);
    form->addRow(tr("Port:"), m_port);
    form->addRow(tr("RS-485:"),
                 ReadOnlyEdit(this, "baud", QString::fromStdString(ModbusBaudText(configuration.m_slaveModBusBaudRate))));
    form->addRow(QString(),
                 ReadOnlyEdit(this, "parity", QString::fromStdString(ModbusParityText(configuration.m_slaveModBusParity))));
    form->addRow(QString(), ReadOnlyEdit(this, "slaveAddress",
                                         QString::fromStdString(ModbusSlaveAddressText(configuration.m_slaveModBusID))));
    form->addRow(tr("IP Address:"), m_address);
    form->addRow(tr("IP Port:"), ReadOnlyEdit(this, "ipPort", port));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_connectionType, &QComboBox::currentIndexChanged, this, &CDlgModbusSerialSetting::OnConnectionType);
    m_connectionType->setCurrentIndex(stored.m_kind == MODBUS_LINK_TCP ? 1 : 0);
    // Setting index 0 on a combo already at 0 emits no change signal, so the handler is called
    // directly to set the port list's enabled state either way.
    OnConnectionType(m_connectionType->currentIndex());

    // The board's address: from a fresh diagnostics read, waited for on the event loop.
    m_addressTimer = new QTimer(this);
    m_addressTimer->setInterval(kDiagnosticsPollMs);
    connect(m_addressTimer, &QTimer::timeout, this, &CDlgModbusSerialSetting::OnAddressTimer);
    // With neither a simulated host nor a device, no read is requested, the address stays empty
    // and AddressWaitDone is true at once.
    if (simulated) {
        m_address->setText(QString::fromStdString(m_context.simulatedTcpHost));
    } else if (m_context.device) {
        m_context.device->RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
        m_addressWaiting = true;
        m_addressClock.start();
        m_addressTimer->start();
    }
}

void CDlgModbusSerialSetting::FillPorts(const std::string& stored)
{
    // Each item shows the discovery name and carries the stable port name as its data; the first
    // entry whose stable name or node equals the chosen port is selected.
    const std::string chosen = ModbusChosenPort(m_context, stored);
    bool found = false;
    const std::vector<DeviceListEntry> ports = m_context.ports ? m_context.ports() : std::vector<DeviceListEntry>{};
    for (const DeviceListEntry& entry : ports) {
        const std::string name = ModbusStablePortName(entry.node);
        m_port->addItem(QString::fromStdString(entry.name), QString::fromStdString(name));
        if (!found && (name == chosen || entry.node == chosen)) {
            m_port->setCurrentIndex(m_port->count() - 1);
            found = true;
        }
    }
    if (!found && !chosen.empty()) {
        // A stored port that is not plugged in now stays chosen until the user picks another.
        m_port->addItem(QString::fromStdString(chosen), QString::fromStdString(chosen));
        m_port->setCurrentIndex(m_port->count() - 1);
    }
}

void CDlgModbusSerialSetting::OnConnectionType(int index) { m_port->setEnabled(index == MODBUS_LINK_RS485); }

void CDlgModbusSerialSetting::OnAddressTimer()
{
    // The timer is started only when a device exists, so the pointer is set here. While the read
    // is pending, the timer keeps ticking until kDiagnosticsLimitMs and then stops with the
    // address left empty; once the read completes, the address is filled from the diagnostics.
    if (m_context.device->IsPending(CMD_READ_MAIN_DIAGNOSTICS)) {
        if (m_addressClock.elapsed() < kDiagnosticsLimitMs)
            return;
    } else {
        m_address->setText(QString::fromStdString(ModbusBoardAddress(m_context.device->Read(&DeviceImage::mainDiagnostics))));
    }
    m_addressTimer->stop();
    m_addressWaiting = false;
}

MODBUS_VIEW_SETTINGS CDlgModbusSerialSetting::Settings() const
{
    MODBUS_VIEW_SETTINGS settings;
    // Index 1 is "Modbus TCP/IP" in kModbusConnectionTypeTexts, and the port is the selected
    // item's data, the stable name, not the shown text.
    settings.m_kind = m_connectionType->currentIndex() == 1 ? MODBUS_LINK_TCP : MODBUS_LINK_RS485;
    settings.m_port = m_port->currentData().toString().toStdString();
    return settings;
}

void CDlgModbusSerialSetting::accept()
{
    // A failed write keeps the dialog open and reports through the handler given to
    // SetMessageHandler, or through a warning box when there is none.
    if (const auto error = WriteModbusViewSettings(m_context.settingsPath, Settings())) {
        const QString text = QString::fromStdString(error->Message());
        if (m_message)
            m_message(text);
        else
            QMessageBox::warning(this, windowTitle(), text);
        return;
    }
    QDialog::accept();
}
