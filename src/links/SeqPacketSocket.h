#pragma once
// Unix SOCK_SEQPACKET sockets by path: how olvane-sim serves a simulated device to another
// process (one datagram per report or request) and how the PC side reaches it.
#include <string>

#include "base/Error.h"

// A connected socket, or -1 with errno set.
int ConnectSeqPacket(const std::string& path);
// A non-blocking listening socket at `path`, or why there is none. A socket left behind by a
// simulator that was killed is replaced; a live one's is not, and nothing that is not a socket
// is ever removed.
CResult<int> ListenSeqPacket(const std::string& path);
