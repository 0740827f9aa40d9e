#pragma once
// CDlgModbusView, "Modbus Output": the controller's Modbus slave registers as a
// building-management system reads them, refreshed every 50 ms. The reads run on the
// CModbusPoller worker; the dialog only copies the finished rows into its two lists, so a dead
// peer or an unplugged adapter never holds up the window. The link is closed before another
// is opened and when the dialog ends.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

#include "modbus/ModbusPoller.h"
#include "modbus/ModbusViewContext.h"

class CDlgModbusSerialSetting;
class QLineEdit;
class QTableWidget;

class CDlgModbusView final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgModbusView(MODBUS_VIEW_CONTEXT context, QWidget* parent = nullptr);
    ~CDlgModbusView() override;

    // The open messages ("Error opening Serial Port. ..."); a message box by default.
    void SetMessageHandler(std::function<void(const QString&)> handler) { m_message = std::move(handler); }
    // Runs the settings dialog for "Setup"; tests drive it through this.
    void SetSetupRunner(std::function<int(CDlgModbusSerialSetting&)> runner) { m_runSetup = std::move(runner); }
    // The link the dialog opened last.
    const MODBUS_LINK_CONFIG& LinkConfig() const { return m_config; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenLink();
    void OnUpdate();
    void OnSetup();
    void OnClearAlarm();
    void ShowState(const MODBUS_POLLER_STATE& state);

    MODBUS_VIEW_CONTEXT m_context;
    std::function<void(const QString&)> m_message;
    std::function<int(CDlgModbusSerialSetting&)> m_runSetup;
    MODBUS_LINK_CONFIG m_config;
    QTableWidget* m_system;
    QTableWidget* m_channels;
    QLineEdit* m_status;
    int m_opensShown = 0;
    bool m_started = false;
    std::atomic<bool> m_updateQueued{false};
    // Last member: its worker is stopped before anything it reports to goes away.
    std::unique_ptr<CModbusPoller> m_poller;
};
