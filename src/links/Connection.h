#pragma once
// What the hardware poller needs of every connection it runs (serial link, HID link, and the
// boot-loader workers): start it on an entry of the device list, stop it, recover it, and read
// its state and failure text. All calls come from the poller thread.
#include <cstdint>
#include <string>

#include "links/LinkStatus.h"

class IConnection {
public:
    virtual ~IConnection() = default;
    // The entry to serve: the name shown in the device list and the device node behind it.
    virtual void SetTarget(const std::string& name, const std::string& node) = 0;
    // Starts the connection's thread. A thread left over from a stop that timed out is never
    // doubled: the new one starts only once the old one has ended.
    virtual void Start() = 0;
    // Asks the thread to end and waits for it within the connection's own limit.
    virtual void Stop() = 0;
    // Recovery after a protocol error (states 5 and 6).
    virtual void Reset() = 0;
    // Recovery after a system failure (state 4).
    virtual void Restart() = 0;
    virtual int32_t State() const = 0;
    virtual std::string FailureText() const = 0;
    // True once the peer in contact has said who it is. Most peers do so by answering at all; a
    // card's serial boot loader answers its first byte before it has given its product id.
    virtual bool Identified() const { return State() == LINK_COMMUNICATING; }
};
