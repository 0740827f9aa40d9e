#pragma once
// Waits on the user-interface thread, without blocking it, until the board has answered one
// command: its pending flag in CDevice has dropped. A board that has not answered within kLimit
// (gone, or busy) ends the wait all the same, and the dialog shows what the device image holds.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>

class CDevice;
class QTimer;

class CDlgAnswerWait final : public QObject {
public:
    static constexpr std::chrono::milliseconds kPoll{10};
    static constexpr std::chrono::milliseconds kLimit{1000};

    CDlgAnswerWait(const CDevice& device, QObject* parent);

    // Waits for `command`, then calls `then`; a wait still running is dropped without its call.
    void Start(uint8_t command, std::function<void()> then);
    void Cancel();
    bool Waiting() const;

private:
    void Poll();

    const CDevice& m_device;
    QTimer* m_timer;
    uint8_t m_command = 0;
    std::chrono::steady_clock::time_point m_deadline{};
    std::function<void()> m_then;
};
