/*
 * Polls the device every kPoll through a timer owned by this object. Start arms the wait, and Poll
 * ends it once the command is no longer pending or the deadline has passed, then runs the stored
 * callback once.
 */
#include "widgets/DlgAnswerWait.h"

#include <QTimer>

#include "protocol/Device.h"

CDlgAnswerWait::CDlgAnswerWait(const CDevice& device, QObject* parent)
    : QObject(parent), m_device(device), m_timer(new QTimer(this))
{
    m_timer->setInterval(kPoll);
    connect(m_timer, &QTimer::timeout, this, &CDlgAnswerWait::Poll);
}

void CDlgAnswerWait::Start(uint8_t command, std::function<void()> then)
{
    m_command = command;
    // The deadline is measured from each Start, so a wait started again gets a full kLimit.
    m_deadline = std::chrono::steady_clock::now() + kLimit;
    m_then = std::move(then);
    m_timer->start();
}

void CDlgAnswerWait::Cancel()
{
    m_timer->stop();
    m_then = nullptr;
}

bool CDlgAnswerWait::Waiting() const { return m_timer->isActive(); }

void CDlgAnswerWait::Poll()
{
    if (m_device.IsPending(m_command) && std::chrono::steady_clock::now() < m_deadline)
        return;
    // Stopping first means a Start made inside the callback leaves its own timer running.
    m_timer->stop();
    // The call may start the next wait.
    const std::function<void()> then = std::move(m_then);
    m_then = nullptr;
    if (then)
        then();
}
