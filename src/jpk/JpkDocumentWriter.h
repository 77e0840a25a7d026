#pragma once
// JpkDocumentWriter: how a JPK document reaches the disk.
//
// The generators append UTF-16 text; the writer keeps it in a WideBuffer and,
// whenever the buffer passes a threshold, writes it out (as UTF-8, through
// JpkFile with encoding 2, kind 1, share 2) to a temporary file beside the
// target, so a month of 100 000 documents never sits in memory as one text.
// Only Commit() puts the file in place: the rest is written, the file is
// flushed to the disk and closed, the pre-save check may refuse it, and then
// the temporary file is renamed over the target. Anything short of that
// removes the temporary file, so an earlier good file of the same name is
// never destroyed and no half-written file is ever left behind.
//
// The temporary file is opened lazily, at the first threshold write or at
// Commit(), so a small document reports an unopenable folder at the end, as
// the commands always did. The writer shows no messages: it answers with a
// status and the command reports it.

#include "base/UserInterface.h"
#include "base/WideBuffer.h"
#include "jpk/JpkFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kmjpk {

enum class JpkDocumentKind { V7m1, Vat2, Vat3, Fa3, V7m2, V7m3, Fa4 };

enum class JpkWriteStatus {
    Ok,          // everything so far written (or committed)
    OpenFailed,  // the temporary file could not be created
    WriteFailed, // a write, the flush or the rename failed
    Refused,     // the pre-save check refused the document
};

// Makes the device the writer writes through. The default makes a plain
// JpkFile; tests install one that fails mid-write.
using JpkDeviceFactory = std::function<std::unique_ptr<JpkFile>()>;
void SetJpkDeviceFactory(JpkDeviceFactory factory); // empty restores the default

// The check run on the complete temporary file right before it replaces the
// target (the place for the schema validation of the finished document).
// Returns false to refuse the save; it reports the reason itself, owned by
// `owner`.
using JpkPreSaveCheck =
    std::function<bool(JpkDocumentKind kind, const std::u16string& tempPath, WindowHandle owner)>;
void SetJpkPreSaveCheck(JpkPreSaveCheck check); // empty = no check
// The check installed now, so a program can put its own steps around it.
JpkPreSaveCheck GetJpkPreSaveCheck();

class JpkDocumentWriter
{
  public:
    // `thresholdUnits`: buffered UTF-16 units that trigger a write (512 Ki
    // units = 1 MiB of buffer).
    JpkDocumentWriter(JpkDocumentKind kind, std::u16string targetPath, WindowHandle owner,
                      uint32_t thresholdUnits = 512 * 1024);
    ~JpkDocumentWriter(); // discards an uncommitted temporary file
    JpkDocumentWriter(const JpkDocumentWriter&) = delete;
    JpkDocumentWriter& operator=(const JpkDocumentWriter&) = delete;

    void Append(std::u16string_view text);
    void AppendEscaped(std::u16string_view text);
    void AppendTaxNumber(std::u16string_view text);
    // opening + value + closing, the form of every value line.
    void AppendLine(std::u16string_view opening, std::u16string_view value, std::u16string_view closing);
    void AppendEscapedLine(std::u16string_view opening, std::u16string_view value,
                           std::u16string_view closing);

    // Writes the rest, flushes, closes and runs the pre-save check (Complete)
    // if that has not been done, then renames the temporary file over the
    // target. After a failure the temporary file is gone and the target is as
    // it was.
    JpkWriteStatus Commit();
    // Everything of Commit() but the rename: the document is complete and
    // checked beside the target, which is still untouched. A command that has
    // more to do before the file may count as made (the carry-over of
    // JPK_V7M) does it between Complete() and Commit(), or Discard()s.
    JpkWriteStatus Complete();
    // Drops the document: closes and removes the temporary file.
    void Discard();

    JpkWriteStatus Status() const { return m_status; }
    const std::u16string& TargetPath() const { return m_target; }
    const std::u16string& TempPath() const { return m_tempPath; }

  private:
    void WriteOut(bool all);
    bool EnsureOpen();

    JpkDocumentKind m_kind;
    std::u16string m_target;
    std::u16string m_tempPath;
    WindowHandle m_owner;
    uint32_t m_threshold;
    WideBuffer m_buffer{2};
    WideBuffer m_scratch{2};
    std::unique_ptr<JpkFile> m_file;
    JpkWriteStatus m_status = JpkWriteStatus::Ok;
    bool m_opened = false;
    bool m_complete = false;
    bool m_finished = false;
};

} // namespace kmjpk
