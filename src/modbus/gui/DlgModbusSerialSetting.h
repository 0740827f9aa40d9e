#pragma once
// CDlgModbusSerialSetting, "Modbus Communications Settings": RS-485 or Modbus TCP/IP, the
// serial port, and the board's slave settings shown read-only. The board's address arrives
// from a fresh diagnostics read that the dialog waits for on a timer, at most
// kDiagnosticsLimit, so it opens at once even on a board that never answers.
#include <QDialog>
#include <QElapsedTimer>

#include "modbus/ModbusSettings.h"
#include "modbus/ModbusViewContext.h"

class QComboBox;
class QLineEdit;
class QTimer;

class CDlgModbusSerialSetting final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDiagnosticsLimitMs = 2000;
    static constexpr int kDiagnosticsPollMs = 5;

    explicit CDlgModbusSerialSetting(const MODBUS_VIEW_CONTEXT& context, QWidget* parent = nullptr);

    // What the dialog holds now (written to the settings file by OK).
    MODBUS_VIEW_SETTINGS Settings() const;
    // False until the diagnostics wait has ended (answered or given up).
    bool AddressWaitDone() const { return !m_addressWaiting; }
    // Reports a settings file that could not be written; a message box by default.
    void SetMessageHandler(std::function<void(const QString&)> handler) { m_message = std::move(handler); }

    void accept() override;

private:
    void FillPorts(const std::string& stored);
    void OnConnectionType(int index);
    void OnAddressTimer();

    MODBUS_VIEW_CONTEXT m_context;
    std::function<void(const QString&)> m_message;
    QComboBox* m_connectionType;
    QComboBox* m_port;
    QLineEdit* m_address;
    QTimer* m_addressTimer;
    QElapsedTimer m_addressClock;
    bool m_addressWaiting = false;
};
