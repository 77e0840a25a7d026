/*
 * Opens files with POSIX open and then takes a nonblocking flock to imitate Windows share modes,
 * folding errno values into FileOpenError. One SharedFile owns the descriptor at a time, and
 * Close, a new Open or destruction releases it.
 */
#include "platform/SharedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace kmjpk {
namespace {

FileOpenError FromErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return FileOpenError::NotFound;
    case EEXIST:
        return FileOpenError::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileOpenError::AccessDenied;
    case EISDIR:
        return FileOpenError::IsFolder;
    default:
        return FileOpenError::Other;
    }
}

} // namespace

SharedFile::~SharedFile()
{
    Close();
}

// The source is left at -1 so that its destructor does not close the moved descriptor.
SharedFile::SharedFile(SharedFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error)
{
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
    }
    return *this;
}

bool SharedFile::Open(const std::string& path, FileAccess access, FileCreation creation, int allowOthers)
{
    Close();
    m_error = FileOpenError::None;
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        flags |= O_RDONLY;
        break;
    case FileAccess::Write:
        flags |= O_WRONLY;
        break;
    case FileAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    switch (creation) {
    case FileCreation::OpenExisting:
        break;
    // There is no O_TRUNC here: CreateAlways truncates later, once the lock is held.
    case FileCreation::CreateAlways:
    case FileCreation::OpenAlways:
        flags |= O_CREAT;
        break;
    case FileCreation::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    }
    // Truncation waits until the lock is ours, so a refused opener never
    // destroys the content of a file someone else holds.
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        m_error = FromErrno(errno);
        return false;
    }
    struct stat st
    {
    };
    // Opening a directory read-only succeeds under POSIX, so it is caught here and reported as
    // IsFolder.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        m_error = FileOpenError::IsFolder;
        return false;
    }
    // flock fails with EWOULDBLOCK on a conflicting lock: a second exclusive opener, or a shared
    // opener while another holds the file exclusively, gets SharingViolation.
    if (flock(fd, (allowOthers == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        m_error = (e == EWOULDBLOCK) ? FileOpenError::SharingViolation : FromErrno(e);
        // With O_EXCL the file was created by this very call, so removing it leaves the folder as
        // it was.
        if (creation == FileCreation::CreateNew)
            ::unlink(path.c_str());
        return false;
    }
    // Closing the descriptor on failure also releases the lock just taken.
    if (creation == FileCreation::CreateAlways && ftruncate(fd, 0) != 0) {
        m_error = FromErrno(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

int64_t SharedFile::Write(const void* data, size_t count)
{
    if (m_fd < 0)
        return -1;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes where it stopped and retries
    // after EINTR. If 60 of 100 bytes go through before an error, 60 is returned; -1 is returned
    // only when nothing was written.
    while (done < count) {
        const ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t SharedFile::Read(void* data, size_t count)
{
    if (m_fd < 0)
        return -1;
    ssize_t n;
    do {
        // A single read, retried only on EINTR: it may return fewer than count bytes, and 0 at end
        // of file.
        n = ::read(m_fd, data, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool SharedFile::Flush()
{
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

void SharedFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool PathExists(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a missing target counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    // rename replaces an existing `to` in one step when both names are on the same file system.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace kmjpk
