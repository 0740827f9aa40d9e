#pragma once
// CTerminationSignals: SIGTERM, SIGINT and SIGHUP (a session log-out, `kill`, Ctrl+C in the
// terminal) reach the program as a Qt signal on the user-interface thread, so the program can
// take the same way out as the close box instead of dying with its settings unwritten. The
// handler only writes the signal's number into a socket pair; everything else runs later in
// the event loop.
#include <QObject>
#include <array>

class QSocketNotifier;

class CTerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Catches the signals until destroyed; at most one instance at a time.
    explicit CTerminationSignals(QObject* parent = nullptr);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // False when the socket pair or a handler could not be set up (the signals then keep
    // their default action).
    bool Active() const { return m_notifier != nullptr; }

signals:
    void Received(int signalNumber);

private:
    void OnReadable();

    std::array<int, 2> m_fds{-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
