#pragma once
// CDlgTestEthernet ("Ethernet Test"): the main board's network fields, refreshed every second,
// and one ICMP echo to the board's address per "Test". The echo runs on a thread of its own, so
// the window stays live while it waits (up to 200 ms); its result shows at the next refresh.
// No test mode.
#include <QDialog>
#include <QString>
#include <memory>

#include "widgets/CommandTable.h"

class CDevice;
class QLineEdit;
class QPushButton;
class QTimer;

class CDlgTestEthernet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    CDlgTestEthernet(CDevice& device, QWidget* parent = nullptr);
    ~CDlgTestEthernet() override;

    // An echo is on its way.
    bool EchoPending() const { return m_echoPending; }

signals:
    // The echo's result has arrived (tests wait for it).
    void EchoDone();

private:
    void Refresh();
    void OnTest();
    void OnReadMac();

    CDevice& m_device;
    QString m_result; // the last echo's text, empty at first
    bool m_echoPending = false;
    std::shared_ptr<bool> m_alive; // the echo's thread posts its result only while the dialog lives
    QTimer* m_timer;
    QLineEdit* m_ip;
    QLineEdit* m_mask;
    QLineEdit* m_gateway;
    QLineEdit* m_mode;
    QLineEdit* m_status;
    QLineEdit* m_mac;
    QPushButton* m_test;
};
