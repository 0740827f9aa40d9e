#pragma once
// The main frame's INotifySink: any thread posts, the frame receives the notification later as
// a CNotifyEvent on its own thread. Posting never waits for the receiver, so a poller or a link
// that notifies while the frame waits for it cannot deadlock.
#include <mutex>

#include "base/NotifySink.h"

class QObject;

class CNotifyBridge final : public INotifySink {
public:
    explicit CNotifyBridge(QObject* target = nullptr);
    ~CNotifyBridge() override;
    CNotifyBridge(const CNotifyBridge&) = delete;
    CNotifyBridge& operator=(const CNotifyBridge&) = delete;

    void Post(Notification n) override;
    // Posts made while there is no target are dropped.
    void SetTarget(QObject* target);
    // After this, posts are dropped: called before the target goes away.
    void Detach() { SetTarget(nullptr); }

private:
    std::mutex m_mutex;
    QObject* m_target;
};
