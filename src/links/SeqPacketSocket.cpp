/*
 * Opens Unix SOCK_SEQPACKET sockets by filesystem path, and both sides build the address with
 * FillAddress. ConnectSeqPacket returns a blocking connected fd, or -1 with errno set.
 * ListenSeqPacket first probes any file already at the path and removes it only when it is a
 * socket that nobody accepts on. It then binds and listens non-blocking with a backlog of 4.
 */
#include "links/SeqPacketSocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    // sun_path must hold the path and its NUL, so a path as long as sun_path itself is refused.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

int ConnectSeqPacket(const std::string& path)
{
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved across close so the caller sees why connect failed.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

CResult<int> ListenSeqPacket(const std::string& path)
{
    sockaddr_un addr{};
    if (!FillAddress(path, addr))
        return CError("socket path too long: " + path);
    struct stat st {};
    // lstat examines a symlink itself rather than its target.
    if (::lstat(path.c_str(), &st) == 0) {
        const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        // A successful connect means a live listener, which is left alone.
        const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (!S_ISSOCK(st.st_mode) || live)
            return CError(path + (live ? " is in use by another board" : " exists and is not a socket"));
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        // The bind or listen error is captured before close can change errno.
        const int failure = errno;
        if (fd >= 0)
            ::close(fd);
        return CError::FromErrno("cannot listen on " + path, failure);
    }
    return fd;
}
