#pragma once
// Whether this machine lets the tests send an ICMP echo at all (a ping socket, or a raw socket
// for a privileged user); the echo tests are skipped with that reason where it does not.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline bool EchoSocketAllowed()
{
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}
