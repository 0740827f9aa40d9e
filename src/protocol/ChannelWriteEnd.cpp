/*
 * Raises the channels-written alarm action once, after every channel is idle or the poll count
 * runs out.
 */
#include "protocol/ChannelWriteEnd.h"

#include "protocol/CommandSet.h"
#include "protocol/Device.h"

bool CChannelWriteEnd::Poll()
{
    if (m_done)
        return true;
    const bool idle = m_device.AllChannelsIdle();
    if (!idle && ++m_polls < kMaxPolls)
        return false;
    m_timedOut = !idle;
    m_device.SendAlarmAction(ALARM_ACTION_CHANNELS_WRITTEN);
    m_done = true;
    return true;
}
