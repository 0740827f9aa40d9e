#include "app/NotifyBridge.h"

#include <QCoreApplication>

#include "app/NotifyEvent.h"

QEvent::Type CNotifyEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CNotifyBridge::CNotifyBridge(QObject* target) : m_target(target) {}

CNotifyBridge::~CNotifyBridge() { Detach(); }

void CNotifyBridge::Post(Notification n)
{
    // The lock only guards the target against Detach; postEvent queues and returns at once.
    std::lock_guard lock(m_mutex);
    if (m_target)
        QCoreApplication::postEvent(m_target, new CNotifyEvent(std::move(n)));
}

void CNotifyBridge::SetTarget(QObject* target)
{
    std::lock_guard lock(m_mutex);
    m_target = target;
}
