#pragma once
// Files opened with Windows-like sharing rules.
//
// A Windows program says, when it opens a file, what others may do with it
// meanwhile. The stand-in is an advisory lock taken without waiting: an
// opener that lets others read or write holds a shared lock, an opener that
// lets others do nothing holds an exclusive one. An open that cannot take its
// lock fails like a sharing violation. Only programs that use these calls
// (every instance of this one) see the locks.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kmjpk {

enum class FileAccess { Read, Write, ReadWrite };
enum class FileCreation {
    OpenExisting, // fail when missing
    CreateAlways, // create, or truncate an existing file
    CreateNew,    // fail when it exists
    OpenAlways,   // open, or create when missing
};
enum class FileOpenError { None, NotFound, Exists, SharingViolation, AccessDenied, IsFolder, Other };

class SharedFile
{
  public:
    SharedFile() = default;
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;
    SharedFile(SharedFile&& other) noexcept;
    SharedFile& operator=(SharedFile&& other) noexcept;

    // `allowOthers`: 0 = nothing (exclusive), anything else = shared.
    bool Open(const std::string& path, FileAccess access, FileCreation creation, int allowOthers);
    // Bytes written, or -1 on error.
    int64_t Write(const void* data, size_t count);
    int64_t Read(void* data, size_t count);
    bool Flush();
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    FileOpenError LastError() const { return m_error; }

  private:
    int m_fd = -1;
    FileOpenError m_error = FileOpenError::None;
};

// Whether the path names an existing file or folder.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool RemoveFile(const std::string& path);
// Replaces `to` by `from` in one step (both in the same folder).
bool RenameFile(const std::string& from, const std::string& to);

} // namespace kmjpk
