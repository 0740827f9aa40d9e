/*
 * Shows the main board's network settings from the device's diagnostics image, redrawn by a timer
 * that also requests the next read, and sends one echo per Test press on a thread of its own. The
 * echo thread holds only copies of the address and of m_alive. Its result is posted back to the
 * GUI thread, stored in m_result and shown in Status by the next Refresh. The destructor clears
 * m_alive, so a result that arrives after the dialog is gone is dropped.
 */
#include "hwtest/gui/DlgTestEthernet.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "hwtest/IcmpEcho.h"
#include "hwtest/MainTestCommand.h"
#include "hwtest/gui/TestDialogFields.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

CDlgTestEthernet::CDlgTestEthernet(CDevice& device, QWidget* parent)
    : QDialog(parent), m_device(device), m_alive(std::make_shared<bool>(true)), m_timer(new QTimer(this))
{
    setWindowTitle("Ethernet Test");
    auto* ethernet = new QGroupBox("Ethernet");
    auto* form = new QFormLayout(ethernet);
    m_ip = ReadOnlyField("ipAddress");
    m_mask = ReadOnlyField("subnetMask");
    m_gateway = ReadOnlyField("gateway");
    m_mode = ReadOnlyField("mode");
    m_status = ReadOnlyField("status");
    form->addRow("IP Address:", m_ip);
    form->addRow("Subnet Mask:", m_mask);
    form->addRow("Gateway:", m_gateway);
    form->addRow("Mode:", m_mode);
    form->addRow("Status:", m_status);
    m_test = new QPushButton("Test");
    m_test->setObjectName("test");
    form->addRow(QString(), m_test);
    auto* macBox = new QGroupBox("MAC Address");
    auto* macForm = new QFormLayout(macBox);
    m_mac = ReadOnlyField("macAddress");
    macForm->addRow("MAC Address:", m_mac);
    auto* readMac = new QPushButton("Read MAC Address");
    readMac->setObjectName("readMac");
    macForm->addRow(QString(), readMac);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_test, &QPushButton::clicked, this, &CDlgTestEthernet::OnTest);
    connect(readMac, &QPushButton::clicked, this, &CDlgTestEthernet::OnReadMac);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ethernet);
    layout->addWidget(macBox);
    layout->addWidget(buttons);

    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgTestEthernet::Refresh);
    Refresh();
    m_timer->start();
}

CDlgTestEthernet::~CDlgTestEthernet() { *m_alive = false; }

void CDlgTestEthernet::Refresh()
{
    const MAIN_DIAGNOSTICS d = m_device.Read(&DeviceImage::mainDiagnostics);
    m_mode->setText(QString::fromUtf8(NetworkModeText(d.m_networkMode)));
    m_ip->setText(QString::fromStdString(Ipv4Text(d.m_ipAddress)));
    m_mask->setText(QString::fromStdString(Ipv4Text(d.m_subnetMask)));
    m_gateway->setText(QString::fromStdString(Ipv4Text(d.m_gatewayAddress)));
    m_mac->setText(QString::fromStdString(MacAddressText(d.m_macAddress)));
    m_status->setText(m_result);
    // The read requested here is what the next refresh shows, so the fields lag the board by one
    // interval.
    m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}

void CDlgTestEthernet::OnTest()
{
    // A second press while an echo is out is ignored; the button also stays disabled until the
    // result comes back.
    if (m_echoPending)
        return;
    m_status->clear();
    const MAIN_DIAGNOSTICS d = m_device.Read(&DeviceImage::mainDiagnostics);
    // The first four bytes of the address are copied from the image as it stands at the time of
    // the press.
    const std::array<uint8_t, 4> address{d.m_ipAddress[0], d.m_ipAddress[1], d.m_ipAddress[2], d.m_ipAddress[3]};
    m_echoPending = true;
    m_test->setEnabled(false);
    // The thread owns copies only; its result comes back as a queued call while the dialog lives.
    QPointer<CDlgTestEthernet> self(this);
    QThread* thread = QThread::create([self, address, alive = m_alive] {
        const QString text = QString::fromStdString(EchoResultText(SendEcho(address)));
        // Posting to qApp as a queued call runs the result on the GUI thread; both the alive flag
        // and the QPointer must hold before the dialog is touched.
        QMetaObject::invokeMethod(
            qApp,
            [self, alive, text] {
                if (!*alive || !self)
                    return;
                self->m_result = text;
                self->m_echoPending = false;
                self->m_test->setEnabled(true);
                emit self->EchoDone();
            },
            Qt::QueuedConnection);
    });
    // The thread object deletes itself once the echo returns, whether or not the dialog still
    // exists.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void CDlgTestEthernet::OnReadMac()
{
    m_device.Write(CMD_MAIN_TEST, MainTestRequest(MAIN_TEST_READ_MAC_ADDRESS));
    // The MAC field stays empty until a refresh copies it from the diagnostics again.
    m_mac->clear();
}
