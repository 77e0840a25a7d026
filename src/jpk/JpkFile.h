#pragma once
// JpkFile: the file through which JPK documents (and the settings file, the
// report templates and the update download) are written.
//
// Open kinds: 0 read an existing file; 1 write, truncating or creating; 2
// write a new file, failing when it exists; other: read and write, opening or
// creating. Share values: 0 others may do nothing, 1 read, 2 write, other
// both (advisory locks, see platform/SharedFile.h).
//
// Encodings for WriteText: 0 the ANSI code page (Windows-1250), 1 UTF-8, 2
// UTF-8 with the mark EF BB BF, 3 UTF-16LE with FF FE, 4 UTF-16BE with FE FF;
// any other writes nothing and WriteText fails. The mark goes out once,
// before the first non-empty text.

#include "platform/SharedFile.h"

#include <cstdint>
#include <string>

namespace kmjpk {

class JpkFile
{
  public:
    JpkFile() = default;
    virtual ~JpkFile();
    JpkFile(const JpkFile&) = delete;
    JpkFile& operator=(const JpkFile&) = delete;

    // Closes first if open, then opens with retries: a missing folder, a
    // folder path, a missing file to read or (kind 1) an unwritable folder
    // fail at once; a file locked by another opener is tried five times in
    // all, 100 ms apart.
    bool Open(int share, const std::u16string& path, int kind);
    bool WriteText(const char16_t* text);
    bool WriteText(std::u16string_view text);
    bool WriteBytes(const void* data, uint32_t count);
    // Forces written data to the disk. False when that fails.
    bool Flush();
    void Close();

    bool IsOpen() const { return m_file.IsOpen(); }
    int Encoding() const { return m_encoding; }
    void SetEncoding(int encoding) { m_encoding = encoding; }
    uint32_t BytesWritten() const { return m_bytesWritten; }
    bool MarkWritten() const { return m_markWritten; }
    // How many opening attempts the last Open made, and how many pauses it
    // waited (for tests and logs).
    int Attempts() const { return m_attempts; }
    int Waits() const { return m_waits; }

    // The pause between attempts; tests shorten it.
    static void SetRetryDelayMs(int ms);

  protected:
    // One raw write; returns the bytes written or -1. Tests override it to
    // simulate a failing device.
    virtual int64_t RawWrite(const void* data, uint32_t count);

  private:
    bool WriteOnce(const void* data, uint32_t count);

    SharedFile m_file;
    uint32_t m_bytesWritten = 0;
    int m_encoding = 0;
    bool m_markWritten = false;
    int m_attempts = 0;
    int m_waits = 0;
};

// ---- Temporary files beside a target -------------------------------------
//
// A document (or the batch tool's PDF) is written to "<target>.<pid>.part"
// beside its target and renamed over it only when complete. Such a file must
// not outlive the run that writes it:
//
// - JpkFile::Open of a path of that form, for writing, first removes the
//   temporary files of the same target that runs no longer alive left behind
//   (a run killed outright cannot remove its own), then notes the path among
//   the unfinished files;
// - RemoveUnfinishedFiles() removes every noted path. It only calls unlink,
//   so a signal handler may call it (the batch tool does, on SIGINT, SIGTERM
//   and SIGHUP). A noted path that was renamed over its target meanwhile no
//   longer exists and is left alone.

// "<target>.<pid>.part" for this process.
std::u16string JpkTemporaryPath(const std::u16string& target);

// Whether `path` has the form "<target>.<digits>.part"; `target` receives the
// target part.
bool IsJpkTemporaryPath(const std::u16string& path, std::u16string* target = nullptr);

// Removes "<target>.<pid>.part" files whose process is not running (or is this
// one: such a file is older than this run's own). Returns how many it removed.
int RemoveAbandonedTemporaryFiles(const std::u16string& target);

// Notes a temporary file of this run (also one written by another component,
// such as the report engine's PDF) so that RemoveUnfinishedFiles removes it.
void NoteUnfinishedFile(const std::u16string& path);

// Async-signal-safe: unlinks every noted file.
void RemoveUnfinishedFiles();

} // namespace kmjpk
