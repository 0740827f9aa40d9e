#pragma once
// One ICMP echo request to an IPv4 address, from our own code: a ping socket (SOCK_DGRAM,
// IPPROTO_ICMP) where the system allows unprivileged echoes, else a raw socket. The address is
// only ever used as the socket's destination; no command line is built from it.
//
// Blocking for up to the time-out: run it off the user-interface thread (CEchoRequest in
// hwtest/gui does).
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

enum class EchoStatus {
    Success,
    DestinationUnreachable,
    TimedOut,
    Failed, // anything else: no socket, a send that failed for another reason, ...
};

// The Ethernet test's echo: 4 bytes of "Data Buffer", a 112-byte reply buffer, 200 ms.
inline constexpr std::chrono::milliseconds kEchoTimeout{200};
inline constexpr std::size_t kEchoReplyBuffer = 112;
inline constexpr char kEchoPayload[] = "Data Buffer";
inline constexpr std::size_t kEchoPayloadBytes = 4;

EchoStatus SendEcho(const std::array<uint8_t, 4>& address, std::chrono::milliseconds timeout = kEchoTimeout);

// "Success!", "Failed: Destination Unreachable", "Failed: Timed Out", "Failed".
std::string EchoResultText(EchoStatus status);
