/*
 * Reads a whole file with a size cap, and saves a file by writing a temporary file beside it,
 * syncing it and renaming it over the target. Errors carry the system's errno, and on failure the
 * temporary file is removed.
 */
#include "base/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Fd.h"

namespace {

// Loops because write may accept only part of the buffer; a write interrupted by a signal is
// retried.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string TemporaryName(const std::string& path)
{
    // The process ID and a process-wide counter keep names distinct across processes and across
    // threads of this one, e.g. "a.ini.tmp412-0" and then "a.ini.tmp412-1".
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

CResult<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes)
{
    const std::string text = "Could not read " + path + ".";
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return CError::FromErrno(text, errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return CError::FromErrno(text, errno);
    // A directory is refused up front with EISDIR.
    if (S_ISDIR(st.st_mode))
        return CError::FromErrno(text, EISDIR);
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return CError::FromErrno(text, errno);
        }
        if (n == 0)
            break;
        // Checked before appending, so no more than maxBytes is ever held in memory.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
            return CError(text, "the file is larger than " + std::to_string(maxBytes) + " bytes", EFBIG);
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::optional<CError> SaveFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::string text = "Could not save data in " + path + ".";
    // Save through a link to the file it names, so the link survives the rename.
    std::string target = path;
    // realpath fails for a file that does not exist yet, and then the given path is used as it is.
    if (char resolved[PATH_MAX]; ::realpath(path.c_str(), resolved))
        target = resolved;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return CError::FromErrno(text, EISDIR);
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return CError::FromErrno(text, errno);

    const std::string temporary = TemporaryName(target);
    // O_EXCL refuses to reuse a file that is already there under the temporary name.
    CFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        return CError::FromErrno(text, errno);
    int failure = 0;
    // Only the permission bits of the old file are copied onto the new one.
    if (exists && ::fchmod(fd.Get(), old.st_mode & 07777) != 0)
        failure = errno;
    if (!failure && !WriteAll(fd.Get(), bytes))
        failure = errno;
    // Synced before the rename, so the name never points to contents that are not yet on disk.
    if (!failure && ::fsync(fd.Get()) != 0)
        failure = errno;
    // Always closed; the error from close is kept only when no earlier step failed.
    if (!fd.Close() && !failure)
        failure = errno;
    if (!failure && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temporary.c_str());
        return CError::FromErrno(text, failure);
    }
    return std::nullopt;
}
