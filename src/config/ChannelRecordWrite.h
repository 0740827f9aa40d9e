#pragma once
// Writing channel records to the board, as the channel dialogs and "Create Demo" do: each
// channel's record goes into its outgoing copy as write pending; then, polled every
// kPollPeriod, the write ends with CMD_ALARM_ACTION code 3 once every channel is idle again or
// after at most 10 seconds (CChannelWriteEnd). Nothing waits: the owner polls from its timer
// or loop, and the window stays live meanwhile.
//
// When it ends, the channels the board has not confirmed are named: still not read back, or
// read back holding other values than were sent (a refused write is read back as the board
// holds it). A write is never reported done when it was not.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/ChannelWriteEnd.h"
#include "protocol/Records.h"

class CDevice;

class CChannelRecordWrite {
public:
    static constexpr auto kPollPeriod = CChannelWriteEnd::kPollPeriod;

    explicit CChannelRecordWrite(CDevice& device) : m_device(device) {}

    void StartSettings(std::vector<std::pair<int, CHANNEL_SETTINGS>> records);
    void StartCalibration(std::vector<std::pair<int, CHANNEL_CALIBRATION>> records);
    // One poll; true once the write has ended (now or before).
    bool Poll();
    bool Running() const { return m_end && !m_finished; }
    bool Finished() const { return m_finished; }
    // After the end: the written channels the board has not confirmed, in channel order.
    const std::vector<int>& Unconfirmed() const { return m_unconfirmed; }
    // The message naming them; empty when every channel was confirmed.
    std::string UnconfirmedText(uint32_t deviceType) const;

private:
    void Begin();

    CDevice& m_device;
    std::vector<std::pair<int, CHANNEL_SETTINGS>> m_settings;
    std::vector<std::pair<int, CHANNEL_CALIBRATION>> m_calibration;
    std::unique_ptr<CChannelWriteEnd> m_end;
    bool m_finished = false;
    std::vector<int> m_unconfirmed;
};
