/*
 * StartSettings or StartCalibration hands the records to CChannelRecordWrite and starts the poll
 * timer. Each tick calls the write's Poll until it reports completion. The timer then stops, the
 * wait cursor is restored, and the stored callback receives UnconfirmedText for the device's type.
 */
#include "config/gui/ChannelWriteRunner.h"

#include <QApplication>
#include <QTimer>

#include "protocol/Device.h"

CChannelWriteRunner::CChannelWriteRunner(CDevice& device, QObject* parent)
    : QObject(parent), m_device(device), m_write(device), m_timer(new QTimer(this))
{
    m_timer->setInterval(CChannelRecordWrite::kPollPeriod);
    connect(m_timer, &QTimer::timeout, this, &CChannelWriteRunner::Poll);
}

CChannelWriteRunner::~CChannelWriteRunner()
{
    // Restores the cursor if a write is still running, so closing the dialog mid-write does not
    // leave the wait cursor showing.
    if (m_cursor)
        QApplication::restoreOverrideCursor();
}

void CChannelWriteRunner::StartSettings(std::vector<std::pair<int, CHANNEL_SETTINGS>> records, Done done)
{
    m_write.StartSettings(std::move(records));
    Begin(std::move(done));
}

void CChannelWriteRunner::StartCalibration(std::vector<std::pair<int, CHANNEL_CALIBRATION>> records, Done done)
{
    m_write.StartCalibration(std::move(records));
    Begin(std::move(done));
}

void CChannelWriteRunner::Begin(Done done)
{
    m_done = std::move(done);
    // Qt keeps override cursors on a stack, so m_cursor ensures only one is pushed. A second Start
    // while a write runs therefore does not leave a cursor that the single restore would miss.
    if (!m_cursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursor = true;
    }
    m_timer->start();
}

void CChannelWriteRunner::Poll()
{
    if (!m_write.Poll())
        return;
    m_timer->stop();
    if (m_cursor) {
        QApplication::restoreOverrideCursor();
        m_cursor = false;
    }
    // The callback is moved out and m_done cleared before the call, so the callback can start
    // another write and set a new m_done without it being wiped afterwards.
    const Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(QString::fromStdString(m_write.UnconfirmedText(m_device.DeviceType())));
}
