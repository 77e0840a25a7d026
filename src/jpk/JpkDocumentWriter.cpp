/*
 * Streams a JPK document into a temporary .part file beside the target and moves it into place
 * only once the whole text is on disk and the optional pre-save check accepts it. Text gathers in
 * a buffer that is written out when it reaches the threshold, and the file is opened at the first
 * write. Any failure sets a lasting status, after which appends are ignored and the temporary file
 * is removed. Commit runs Complete if it has not run, then renames; the destructor discards
 * anything not committed.
 */
#include "jpk/JpkDocumentWriter.h"

#include "jpk/XmlText.h"
#include "platform/CodePage.h"
#include "platform/SharedFile.h"

#include <string>

#if defined(_WIN32)
#include <process.h>
#define KMJPK_GETPID _getpid
#else
#include <unistd.h>
#define KMJPK_GETPID getpid
#endif

namespace kmjpk {
namespace {

// Empty unless SetJpkDeviceFactory installed one; EnsureOpen then falls back to a plain JpkFile.
JpkDeviceFactory& DeviceFactory()
{
    static JpkDeviceFactory factory;
    return factory;
}

JpkPreSaveCheck& PreSaveCheck()
{
    static JpkPreSaveCheck check;
    return check;
}

bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

} // namespace

void SetJpkDeviceFactory(JpkDeviceFactory factory)
{
    DeviceFactory() = std::move(factory);
}

void SetJpkPreSaveCheck(JpkPreSaveCheck check)
{
    PreSaveCheck() = std::move(check);
}

JpkPreSaveCheck GetJpkPreSaveCheck()
{
    return PreSaveCheck();
}

JpkDocumentWriter::JpkDocumentWriter(JpkDocumentKind kind, std::u16string targetPath, WindowHandle owner,
                                     uint32_t thresholdUnits)
    : m_kind(kind), m_target(std::move(targetPath)), m_owner(owner),
      m_threshold(thresholdUnits == 0 ? 1 : thresholdUnits)
{
    // Beside the target, so the final rename stays within one file system;
    // the process id keeps two runs for the same month apart.
    const std::string pid = std::to_string(static_cast<long>(KMJPK_GETPID()));
    // For a target JPK.xml in a process with id 4120 this gives JPK.xml.4120.part.
    m_tempPath = m_target + u"." + Utf8ToUtf16(pid) + u".part";
}

JpkDocumentWriter::~JpkDocumentWriter()
{
    if (!m_finished)
        Discard();
}

bool JpkDocumentWriter::EnsureOpen()
{
    // Once a failure is recorded the file is never opened again.
    if (m_status != JpkWriteStatus::Ok)
        return false;
    if (m_opened)
        return true;
    m_file = DeviceFactory() ? DeviceFactory()() : std::make_unique<JpkFile>();
    // A factory that returns null counts as an open failure, just like a failed Open.
    if (!m_file || !m_file->Open(2, m_tempPath, 1)) {
        m_status = JpkWriteStatus::OpenFailed;
        return false;
    }
    m_file->SetEncoding(2);
    m_opened = true;
    return true;
}

void JpkDocumentWriter::WriteOut(bool all)
{
    // On a failed status the buffer is dropped, so the text of a broken document does not pile up
    // in memory.
    if (m_buffer.Empty() || !EnsureOpen()) {
        if (m_status != JpkWriteStatus::Ok)
            my_realloc(m_buffer, 0);
        return;
    }
    std::u16string_view text = m_buffer.Text();
    size_t keep = 0;
    // A surrogate pair cut at the threshold would turn into two broken
    // characters: its first half waits for the next write.
    if (!all && IsHighSurrogate(text.back()))
        keep = 1;
    if (!m_file->WriteText(text.substr(0, text.size() - keep)))
        m_status = JpkWriteStatus::WriteFailed;
    // After a failed write nothing is kept; otherwise the held high surrogate is copied out before
    // the buffer is cleared, because text is a view into that buffer.
    if (m_status != JpkWriteStatus::Ok || keep == 0) {
        my_realloc(m_buffer, 0);
    } else {
        const char16_t last = text.back();
        my_realloc(m_buffer, 0);
        m_buffer.Append(&last, 1);
    }
}

void JpkDocumentWriter::Append(std::u16string_view text)
{
    if (m_status != JpkWriteStatus::Ok || m_finished || text.empty())
        return;
    if (!AppendText(text, m_buffer)) {
        m_status = JpkWriteStatus::WriteFailed;
        return;
    }
    // Count is in UTF-16 units: with a threshold of 4096, the append that brings the buffer to
    // 4096 or more writes it out.
    if (static_cast<uint32_t>(m_buffer.Count()) >= m_threshold)
        WriteOut(false);
}

void JpkDocumentWriter::AppendEscaped(std::u16string_view text)
{
    if (text.empty())
        return;
    // m_scratch is reused for every escaped value, so it is emptied first or earlier values would
    // be written again.
    m_scratch.SetElementSize(2);
    my_realloc(m_scratch, 0);
    kmjpk::AppendXmlEscaped(text, m_scratch);
    Append(m_scratch.Text());
}

void JpkDocumentWriter::AppendTaxNumber(std::u16string_view text)
{
    if (text.empty())
        return;
    m_scratch.SetElementSize(2);
    my_realloc(m_scratch, 0);
    kmjpk::AppendTaxNumber(text, m_scratch);
    Append(m_scratch.Text());
}

void JpkDocumentWriter::AppendLine(std::u16string_view opening, std::u16string_view value,
                                   std::u16string_view closing)
{
    Append(opening);
    Append(value);
    Append(closing);
}

void JpkDocumentWriter::AppendEscapedLine(std::u16string_view opening, std::u16string_view value,
                                          std::u16string_view closing)
{
    Append(opening);
    AppendEscaped(value);
    Append(closing);
}

JpkWriteStatus JpkDocumentWriter::Commit()
{
    // After success or a discard, a repeated call only returns the stored status.
    if (m_finished)
        return m_status;
    if (!m_complete && Complete() != JpkWriteStatus::Ok)
        return m_status;
    // A failed rename leaves the target as it was and removes the temporary file.
    if (!RenameFile(Utf16ToUtf8(m_tempPath), Utf16ToUtf8(m_target))) {
        m_status = JpkWriteStatus::WriteFailed;
        Discard();
        return m_status;
    }
    m_finished = true;
    return m_status;
}

JpkWriteStatus JpkDocumentWriter::Complete()
{
    if (m_finished || m_complete)
        return m_status;
    // With all set, even a trailing high surrogate is written, since no more text follows.
    WriteOut(true);
    if (m_status == JpkWriteStatus::Ok)
        EnsureOpen(); // a document that never reached the threshold
    if (m_status == JpkWriteStatus::Ok && !m_file->Flush())
        m_status = JpkWriteStatus::WriteFailed;
    // The file is closed before the pre-save check reads it and before Commit renames it.
    if (m_file)
        m_file->Close();
    if (m_status != JpkWriteStatus::Ok) {
        Discard();
        return m_status;
    }

    // ---- Pre-save check --------------------------------------------------
    // The temporary file is complete and on the disk; the target is still
    // untouched. A check installed here (the schema validation of the
    // finished document) sees the document kind and the temporary file and
    // may refuse the save.
    if (PreSaveCheck() && !PreSaveCheck()(m_kind, m_tempPath, m_owner)) {
        m_status = JpkWriteStatus::Refused;
        Discard();
        return m_status;
    }
    // -----------------------------------------------------------------------
    m_complete = true;
    return m_status;
}

// Only an opened temporary file is removed; setting m_finished makes later Append, Commit and the
// destructor do nothing more.
void JpkDocumentWriter::Discard()
{
    if (m_file)
        m_file->Close();
    if (m_opened)
        RemoveFile(Utf16ToUtf8(m_tempPath));
    m_opened = false;
    m_finished = true;
    my_realloc(m_buffer, 0);
}

} // namespace kmjpk
