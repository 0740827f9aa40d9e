#pragma once
// Runs a channel write (CChannelRecordWrite) from the user-interface thread: a 100 ms timer
// polls it while the window stays live, the wait cursor shows meanwhile, and the dialog is told
// once the alarm action has gone, with the message naming the channels the board has not
// confirmed (empty when it confirmed them all).
#include <QObject>
#include <functional>
#include <utility>
#include <vector>

#include "config/ChannelRecordWrite.h"

class QTimer;

class CChannelWriteRunner final : public QObject {
public:
    using Done = std::function<void(const QString& unconfirmed)>;

    CChannelWriteRunner(CDevice& device, QObject* parent);
    ~CChannelWriteRunner() override;

    void StartSettings(std::vector<std::pair<int, CHANNEL_SETTINGS>> records, Done done);
    void StartCalibration(std::vector<std::pair<int, CHANNEL_CALIBRATION>> records, Done done);
    bool Running() const { return m_write.Running(); }

private:
    void Begin(Done done);
    void Poll();

    CDevice& m_device;
    CChannelRecordWrite m_write;
    QTimer* m_timer;
    Done m_done;
    bool m_cursor = false;
};
