#pragma once
// A card on the far end of a pseudo-terminal that answers each command frame with whatever its
// script returns: right answers, wrong ones, half ones, or a hang-up. The link under test opens
// the slave side through the real termios path.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Frame.h"

struct CardFrame {
    uint8_t command = 0;
    std::vector<uint8_t> payload;
    std::chrono::steady_clock::time_point receivedAt;
    std::chrono::steady_clock::time_point answeredAt; // when the reply was written
};

struct CardReply {
    std::vector<uint8_t> bytes; // written as they are
    bool hangUp = false;        // close the master afterwards: the card is unplugged
    // A pty discards what the slave has not read yet when the master closes; a pause lets the
    // link take the bytes first.
    int hangUpAfterMs = 0;
};

class CScriptedCard {
public:
    using Script = std::function<CardReply(const CardFrame&)>;

    explicit CScriptedCard(Script script);
    ~CScriptedCard();

    const std::string& SlavePath() const { return m_slave; }
    std::vector<CardFrame> Frames() const;
    std::vector<uint8_t> Commands() const;
    // Waits until `done` holds for the frames received so far.
    bool WaitFor(const std::function<bool(const std::vector<CardFrame>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
    // Closes the master now, whatever the card is doing.
    void HangUp();

private:
    void Run();

    int m_master = -1;
    int m_wake = -1;
    std::string m_slave;
    // Held open so the master never sees a hang-up while the link has the port closed: poll
    // would report it at once, every time, and the card's thread would spin.
    int m_slaveKeeper = -1;
    Script m_script;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<CardFrame> m_frames;
    bool m_stop = false;
    bool m_hangUp = false;
    std::thread m_thread;
};

// A response frame with a correct checksum.
std::vector<uint8_t> ResponseFrame(uint8_t type, std::span<const uint8_t> payload = {});
template <class T> std::vector<uint8_t> ResponseFrame(uint8_t type, const T& record)
{
    return ResponseFrame(type, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&record), sizeof record));
}

// A healthy relay or sensor card (deviceType 1 or 2): identity with its clock not set, every
// read answered, ACK for every write; its status reports "initialisation finished" until the
// running operating mode arrives, then "running".
struct CardModel {
    uint32_t deviceType = 1;
    bool running = false;
    CardReply operator()(const CardFrame& frame);
};
