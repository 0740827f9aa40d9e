/*
 * Plays a card on the master side of a pseudo-terminal. The constructor opens the pair and starts
 * Run on its own thread. Run polls an eventfd and the master, gathers bytes into whole command
 * frames, hands each frame to the script, writes the reply and records the frame. Frames, Commands
 * and WaitFor read the recorded frames under m_mutex, and m_changed is signalled whenever a frame
 * is recorded or the master is closed. HangUp and the destructor set their flag under the lock and
 * then write the eventfd, so a blocked poll wakes at once. CardModel is a ready-made script for a
 * healthy card.
 */
#include "test/links/ScriptedCard.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "protocol/CommandSet.h"
#include "protocol/Records.h"

CScriptedCard::CScriptedCard(Script script) : m_script(std::move(script))
{
    // The master is non-blocking, so the read in Run returns at once when poll woke only for the
    // eventfd.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(m_master);
    unlockpt(m_master);
    m_slave = ptsname(m_master);
    m_slaveKeeper = open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    m_wake = eventfd(0, EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

CScriptedCard::~CScriptedCard()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so Run sees it in its next locked check after poll returns.
        m_stop = true;
    }
    const uint64_t one = 1;
    // Wakes the poll in Run at once instead of waiting for its 100 ms time-out.
    [[maybe_unused]] ssize_t n = write(m_wake, &one, sizeof one);
    // The thread is joined before any descriptor is closed, so Run never uses a closed descriptor.
    m_thread.join();
    if (m_master >= 0)
        close(m_master);
    if (m_slaveKeeper >= 0)
        close(m_slaveKeeper);
    close(m_wake);
}

void CScriptedCard::HangUp()
{
    {
        std::lock_guard lock(m_mutex);
        m_hangUp = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wake, &one, sizeof one);
    // Blocks until Run has closed the master and notified, or until the default 3000 ms of WaitFor
    // have passed.
    WaitFor([this](const auto&) { return m_master < 0; });
}

std::vector<CardFrame> CScriptedCard::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<uint8_t> CScriptedCard::Commands() const
{
    std::vector<uint8_t> out;
    for (const auto& f : Frames())
        out.push_back(f.command);
    return out;
}

bool CScriptedCard::WaitFor(const std::function<bool(const std::vector<CardFrame>&)>& done,
                            std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The predicate runs with m_mutex held, so `done` must not call Frames or anything else that
    // locks it.
    return m_changed.wait_for(lock, timeout, [&] { return done(m_frames); });
}

void CScriptedCard::Run()
{
    std::vector<uint8_t> buffer;
    for (;;) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_master, POLLIN, 0}};
        // Once the master is closed only the eventfd is polled, and the 100 ms time-out still lets
        // the flags be checked even without a wake.
        poll(fds, m_master >= 0 ? 2 : 1, 100);
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            // The thread closes the master itself, so the descriptor is only ever closed here,
            // between reads.
            if (m_hangUp && m_master >= 0) {
                close(m_master);
                m_master = -1;
                m_changed.notify_all();
            }
        }
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = read(m_wake, &v, sizeof v);
        }
        if (m_master < 0)
            continue;
        uint8_t chunk[512];
        // The read can fail with nothing waiting; in that case n is not positive and nothing is
        // added to the buffer.
        const ssize_t n = read(m_master, chunk, sizeof chunk);
        if (n > 0)
            buffer.insert(buffer.end(), chunk, chunk + n);
        while (buffer.size() >= kFrameHeaderSize) {
            // Byte 0 is the command and bytes 2 and 3 give the payload length, low byte first. For
            // example 0x10, 0x00 gives 16, and the frame waits until the header and all 16 bytes
            // are buffered.
            const std::size_t length = buffer[2] | (buffer[3] << 8);
            if (buffer.size() < kFrameHeaderSize + length)
                break;
            CardFrame frame;
            frame.command = buffer[0];
            frame.payload.assign(buffer.begin() + kFrameHeaderSize, buffer.begin() + kFrameHeaderSize + length);
            frame.receivedAt = std::chrono::steady_clock::now();
            buffer.erase(buffer.begin(), buffer.begin() + kFrameHeaderSize + length);
            // The script runs without the lock, so a slow script never blocks WaitFor or Frames on
            // other threads.
            const CardReply reply = m_script(frame);
            if (!reply.bytes.empty())
                [[maybe_unused]] ssize_t w = write(m_master, reply.bytes.data(), reply.bytes.size());
            // Stamped after the reply is written but before any hang-up pause, which is the point
            // the keep-alive gap test measures from.
            frame.answeredAt = std::chrono::steady_clock::now();
            if (reply.hangUp && reply.hangUpAfterMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.hangUpAfterMs));
            std::lock_guard lock(m_mutex);
            if (reply.hangUp) {
                close(m_master);
                m_master = -1;
            }
            m_frames.push_back(std::move(frame));
            m_changed.notify_all();
            // After a hang-up, any bytes still buffered are never parsed, and the outer loop polls
            // only the eventfd from then on.
            if (m_master < 0)
                break;
        }
    }
}

std::vector<uint8_t> ResponseFrame(uint8_t type, std::span<const uint8_t> payload)
{
    return EncodeFrame(type, payload);
}

CardReply CardModel::operator()(const CardFrame& frame)
{
    // Status replies report "initialise" until a running operating mode arrives, then "running".
    const uint8_t runState = running ? RUN_STATE_RUNNING : RUN_STATE_INITIALIZE;
    switch (frame.command) {
    case CMD_READ_IDENTITY: {
        DEVICE_IDENTITY id{};
        id.m_deviceType = deviceType;
        id.m_firmwareVersion = 0x0102;
        // Seven bytes with no terminator. The rest of the field stays zero from the
        // value-initialised record.
        std::memcpy(id.m_serialNumber, "RC-0001", 7);
        id.m_identityFlags = 0; // clock not set: the PC answers with a clock write
        return {ResponseFrame(RSP_IDENTITY, id)};
    }
    case CMD_READ_CLOCK: return {ResponseFrame(RSP_CLOCK, DEVICE_CLOCK{})};
    case CMD_READ_RELAY_STATUS: {
        RELAY_STATUS s{};
        s.m_header.m_runState = runState;
        s.m_header.m_initializeState = INITIALIZE_STATE_FINISHED;
        return {ResponseFrame(RSP_RELAY_STATUS, s)};
    }
    case CMD_READ_SENSOR_STATUS: {
        SENSOR_STATUS s{};
        s.m_header.m_runState = runState;
        s.m_header.m_initializeState = INITIALIZE_STATE_FINISHED;
        return {ResponseFrame(RSP_SENSOR_STATUS, s)};
    }
    case CMD_READ_RELAY_CONFIGURATION: return {ResponseFrame(RSP_RELAY_CONFIGURATION, RELAY_CONFIGURATION{})};
    case CMD_READ_RELAY_HARDWARE_SETTINGS:
        return {ResponseFrame(RSP_RELAY_HARDWARE_SETTINGS, RELAY_HARDWARE_SETTINGS{})};
    case CMD_READ_SENSOR_CONFIGURATION: return {ResponseFrame(RSP_SENSOR_CONFIGURATION, SENSOR_CONFIGURATION{})};
    case CMD_READ_SENSOR_HARDWARE_SETTINGS:
        return {ResponseFrame(RSP_SENSOR_HARDWARE_SETTINGS, SENSOR_HARDWARE_SETTINGS{})};
    case CMD_READ_SENSOR_READINGS: return {ResponseFrame(RSP_SENSOR_READINGS, SENSOR_READINGS{})};
    case CMD_READ_420_INPUT_CALIBRATION:
    case CMD_READ_420_OUTPUT_CALIBRATION: {
        const uint8_t type = frame.command == CMD_READ_420_INPUT_CALIBRATION ? RSP_420_INPUT_CALIBRATION
                                                                             : RSP_420_OUTPUT_CALIBRATION;
        // Both calibration reads are answered with 16 zero bytes.
        const std::vector<uint8_t> zeros(16, 0);
        return {ResponseFrame(type, zeros)};
    }
    default:
        if (IsChannelCommand(frame.command, CMD_READ_CHANNEL_SETTINGS))
            return {ResponseFrame(RSP_CHANNEL_SETTINGS + (frame.command - CMD_READ_CHANNEL_SETTINGS), CHANNEL_SETTINGS{})};
        if (IsChannelCommand(frame.command, CMD_READ_CHANNEL_CALIBRATION))
            return {ResponseFrame(RSP_CHANNEL_CALIBRATION + (frame.command - CMD_READ_CHANNEL_CALIBRATION),
                                  CHANNEL_CALIBRATION{})};
        // An unmatched command falls through to the ACK below.
        break;
    }
    // Only a payload of exactly the record's size changes the mode. Any other command, write or
    // not, just gets an ACK that carries the command byte.
    if (frame.command == CMD_SET_OPERATING_MODE && frame.payload.size() == sizeof(OPERATING_MODE))
        running = frame.payload[0] == OPERATING_MODE_RUNNING;
    const uint8_t ack[1] = {frame.command};
    return {ResponseFrame(RSP_ACK, ack)};
}
