#include "modbus/ModbusMaster.h"

#include <algorithm>

int CModbusMaster::Transact(const MODBUS_REQUEST& request)
{
    m_status = MODBUS_OK;
    m_received = 0;
    m_staleReplies = 0;
    m_response.fill(0);
    if (!m_link || !m_link->IsOpen()) {
        m_status = MODBUS_TIMED_OUT;
        return m_status;
    }
    if (m_rtuLeftovers && !request.m_tcp)
        DropRtuLeftovers();
    m_link->Purge();
    // A failed write is not judged here: the wait below ends at once on a dead link and
    // marks it for reopening, or times out.
    m_link->Write(request.m_bytes, static_cast<int>(request.m_length));

    const auto deadline = CModbusCommunications::Clock::now()
        + (m_link->IsTcp() ? kTcpWait + kTcpReceiveTimeout : kRtuReplyLimit);
    // Never more than one reply is read: over TCP the header first, then as much as it says.
    auto firstPart = [&] {
        return request.m_tcp ? kModbusTcpLengthEnd : std::min(request.m_expected, m_response.size());
    };
    std::size_t wanted = firstPart();
    while (m_received < wanted) {
        const int n = m_link->Read(m_response.data() + m_received, static_cast<int>(wanted - m_received));
        if (n < 0)
            break;
        if (n == 0) {
            if (m_link->WaitReadable(deadline) != ModbusWait::Ready)
                break;
            continue;
        }
        m_received += static_cast<std::size_t>(n);
        if (request.m_tcp && !ModbusTcpHeaderSound(Response())) {
            // Not a Modbus TCP header: nothing that follows can be framed any more.
            m_link->Abandon();
            break;
        }
        wanted = std::min(ModbusReplyLength(request, Response()), m_response.size());
        if (m_received == wanted && IsStaleModbusTcpReply(request, Response())) {
            // The reply to a request that timed out: dropped whole; ours may still come.
            ++m_staleReplies;
            m_received = 0;
            wanted = firstPart();
        }
    }
    m_rtuLeftovers = !request.m_tcp && m_received < wanted;
    if (m_received < request.m_expected)
        m_status = MODBUS_TIMED_OUT;
    return m_status;
}

void CModbusMaster::DropRtuLeftovers()
{
    // Whatever arrives is dropped until the line has been quiet for a whole reply time: a late
    // reply is never taken for the next request's. A line that never falls quiet is given up
    // on after a bound.
    const auto giveUp = CModbusCommunications::Clock::now() + kRtuLeftoverLimit;
    uint8_t scrap[kModbusMaxResponse];
    for (;;) {
        const auto quietUntil = std::min(CModbusCommunications::Clock::now() + kRtuLeftoverQuiet, giveUp);
        if (m_link->WaitReadable(quietUntil) != ModbusWait::Ready)
            break;
        int n;
        while ((n = m_link->Read(scrap, sizeof scrap)) > 0) {
        }
        if (n < 0 || CModbusCommunications::Clock::now() >= giveUp)
            break;
    }
    m_rtuLeftovers = false;
}

int CModbusMaster::Read(uint16_t firstRegister, uint8_t count, bool checked)
{
    m_registerCount = 0;
    if (count == 0 || count > kModbusMaxReadCount) {
        m_received = 0;
        m_status = MODBUS_BAD_DATA_REQUEST;
        return m_status;
    }
    m_request = BuildModbusReadRequest(m_link && m_link->IsTcp(), m_slaveAddress, firstRegister, count,
                                       NextTransactionId());
    Transact(m_request);
    if (m_received > 0)
        m_status = checked ? CheckModbusReply(m_request, Response()) : CheckModbusReplyLength(m_request, Response());
    if (m_status == MODBUS_OK)
        m_registerCount = count;
    return m_status;
}

int CModbusMaster::ReadChecked(uint16_t firstRegister, uint8_t count) { return Read(firstRegister, count, true); }

int CModbusMaster::ReadUnchecked(uint16_t firstRegister, uint8_t count) { return Read(firstRegister, count, false); }

int CModbusMaster::WriteRegisterZero()
{
    m_registerCount = 0;
    m_request = BuildModbusWriteRegisterZero(m_link && m_link->IsTcp(), m_slaveAddress, NextTransactionId());
    Transact(m_request);
    if (m_received > 0)
        m_status = CheckModbusReplyLength(m_request, Response());
    return m_status;
}

uint16_t CModbusMaster::Register(int index) const
{
    if (index < 0 || index >= m_registerCount)
        return 0;
    const std::size_t at = (m_request.m_tcp ? 9 : 3) + 2 * static_cast<std::size_t>(index);
    return static_cast<uint16_t>(m_response[at] << 8 | m_response[at + 1]);
}

void CModbusMaster::DecodeSystemStatus()
{
    const uint16_t r = Register(0);
    m_system.m_mode = static_cast<uint8_t>(r >> 8);
    m_system.m_flags = static_cast<uint8_t>(r & 0xFF);
}

void CModbusMaster::DecodeChannels(int firstChannel)
{
    if (firstChannel < 0)
        return;
    uint16_t registers[kModbusChannelRegisters];
    for (int c = firstChannel; c < firstChannel + m_registerCount / kModbusChannelRegisters && c < kModbusChannels; ++c) {
        for (int i = 0; i < kModbusChannelRegisters; ++i)
            registers[i] = Register((c - firstChannel) * kModbusChannelRegisters + i);
        DecodeModbusChannel(registers, m_channels[static_cast<std::size_t>(c)]);
    }
}
