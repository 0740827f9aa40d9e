/*
 * Sends a batch of channel settings or calibration records, keeps them, and once CChannelWriteEnd
 * reports the write over, compares each channel's read-back with what was sent to list the
 * channels left unconfirmed. Reserved bytes are zeroed on both sides before comparing, so they
 * never count. Only one kind of batch is held at a time: starting one drops the records of the
 * other.
 */
#include "config/ChannelRecordWrite.h"

#include <algorithm>
#include <cstring>

#include "protocol/ChannelNames.h"
#include "protocol/Device.h"

namespace {

// The bytes a record carries to the board, its reserved bytes left out.
CHANNEL_SETTINGS Carried(CHANNEL_SETTINGS s)
{
    // Works on a copy, so the caller's record keeps its reserved bytes.
    for (ALARM_SETTINGS& a : s.s_alarm)
        a.s_reserved = 0;
    s.s_reserved97 = 0;
    std::memset(s.s_reserved99, 0, sizeof s.s_reserved99);
    return s;
}

CHANNEL_CALIBRATION Carried(CHANNEL_CALIBRATION c)
{
    std::memset(c.s_reserved48, 0, sizeof c.s_reserved48);
    return c;
}

template <class R> bool SameCarried(const R& a, const R& b)
{
    // Byte comparison of the copies, padding included, since the records are compared as raw
    // memory.
    const R x = Carried(a), y = Carried(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

} // namespace

void CChannelRecordWrite::StartSettings(std::vector<std::pair<int, CHANNEL_SETTINGS>> records)
{
    m_settings = std::move(records);
    // Clears the other kind so Poll does not check records from an earlier batch.
    m_calibration.clear();
    for (const auto& [channel, record] : m_settings)
        m_device.WriteChannelSettings(channel, record);
    Begin();
}

void CChannelRecordWrite::StartCalibration(std::vector<std::pair<int, CHANNEL_CALIBRATION>> records)
{
    m_calibration = std::move(records);
    m_settings.clear();
    for (const auto& [channel, record] : m_calibration)
        m_device.WriteChannelCalibration(channel, record);
    Begin();
}

void CChannelRecordWrite::Begin()
{
    // A fresh end per batch, made after every record is queued.
    m_end = std::make_unique<CChannelWriteEnd>(m_device);
    m_finished = false;
    m_unconfirmed.clear();
}

bool CChannelRecordWrite::Poll()
{
    // Before any Start there is nothing to poll and the answer is false; after the end it stays
    // true without polling again.
    if (!m_end || m_finished)
        return m_finished;
    if (!m_end->Poll())
        return false;
    m_finished = true;
    for (const auto& [channel, record] : m_settings)
        if (m_device.ChannelSettingsState(channel) != CHANNEL_IDLE ||
            !SameCarried(m_device.ReadChannelSettings(channel), record))
            m_unconfirmed.push_back(channel);
    for (const auto& [channel, record] : m_calibration)
        if (m_device.ChannelCalibrationState(channel) != CHANNEL_IDLE ||
            !SameCarried(m_device.ReadChannelCalibration(channel), record))
            m_unconfirmed.push_back(channel);
    // Channel order, as Unconfirmed promises.
    std::sort(m_unconfirmed.begin(), m_unconfirmed.end());
    return true;
}

std::string CChannelRecordWrite::UnconfirmedText(uint32_t deviceType) const
{
    if (m_unconfirmed.empty())
        return {};
    const bool one = m_unconfirmed.size() == 1;
    return std::string("The board has not confirmed the write to ") + (one ? "channel " : "channels ") +
           ChannelNameList(deviceType, m_unconfirmed) + (one ? "; it " : "; they ") +
           "may not hold what was sent.";
}
