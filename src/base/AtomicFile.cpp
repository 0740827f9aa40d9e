#include "base/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason() { return std::strerror(errno); }

// Closes on every path out.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Closes now so a failing close (a full disk on some file systems) is seen.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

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
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

FileRead ReadWholeFile(const std::string& path, std::size_t maxBytes)
{
    FileRead result;
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        result.status = errno == ENOENT ? FileRead::Missing : FileRead::Failed;
        result.reason = Reason();
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        result.reason = Reason();
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.reason = std::strerror(EISDIR);
        return result;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.reason = Reason();
            result.bytes.clear();
            return result;
        }
        if (n == 0)
            break;
        if (result.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            result.reason = "the file is larger than " + std::to_string(maxBytes) + " bytes";
            result.bytes.clear();
            return result;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.status = FileRead::Read;
    return result;
}

std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes)
{
    // Save through a link to the file it names, so the link survives the rename.
    std::string target = path;
    if (char resolved[PATH_MAX]; ::realpath(path.c_str(), resolved))
        target = resolved;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return std::strerror(EISDIR);
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return Reason();

    const std::string temporary = TemporaryName(target);
    CFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        return Reason();
    std::string failure;
    if (exists && ::fchmod(fd.Get(), old.st_mode & 07777) != 0)
        failure = Reason();
    if (failure.empty() && !WriteAll(fd.Get(), bytes))
        failure = Reason();
    if (failure.empty() && ::fsync(fd.Get()) != 0)
        failure = Reason();
    if (!fd.Close() && failure.empty())
        failure = Reason();
    if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure = Reason();
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    return std::nullopt;
}
