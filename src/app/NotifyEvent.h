#pragma once
// A core notification travelling to the user-interface thread as a queued Qt event.
#include <QEvent>

#include "base/NotifySink.h"

class CNotifyEvent final : public QEvent {
public:
    static QEvent::Type EventType();

    explicit CNotifyEvent(Notification n) : QEvent(EventType()), m_notification(std::move(n)) {}
    const Notification& Payload() const { return m_notification; }

private:
    Notification m_notification;
};
