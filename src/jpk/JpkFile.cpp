#include "jpk/JpkFile.h"

#include "jpk/XmlText.h"
#include "platform/CodePage.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace kmjpk {
namespace {

int g_retryDelayMs = 100;

FileCreation CreationOf(int kind)
{
    switch (kind) {
    case 0:
        return FileCreation::OpenExisting;
    case 1:
        return FileCreation::CreateAlways;
    case 2:
        return FileCreation::CreateNew;
    default:
        return FileCreation::OpenAlways;
    }
}

FileAccess AccessOf(int kind)
{
    switch (kind) {
    case 0:
        return FileAccess::Read;
    case 1:
    case 2:
        return FileAccess::Write;
    default:
        return FileAccess::ReadWrite;
    }
}

// Can a file be created beside `path`? The probe is the path cut at its last
// '.' with ".tmp" appended, created for writing and removed again.
bool FolderWritable(const std::string& path)
{
    std::string probe = path;
    const auto dot = probe.find_last_of('.');
    const auto slash = probe.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        probe.resize(dot);
    probe += ".tmp";
    // A file that is itself named *.tmp would be its own probe: truncating
    // and deleting it is not a test of the folder. It exists, so the folder
    // does too.
    if (probe == path)
        return true;
    SharedFile f;
    if (!f.Open(probe, FileAccess::Write, FileCreation::CreateAlways, 2))
        return false;
    f.Close();
    RemoveFile(probe);
    return true;
}

// The unfinished files of this run, kept where a signal handler can read
// them without locking or allocating: fixed slots, each published by an
// atomic state once its path is complete.
constexpr int kUnfinishedSlots = 32;
constexpr size_t kUnfinishedPathMax = 4096;

enum SlotState : int { kSlotFree = 0, kSlotFilling = 1, kSlotNoted = 2 };

struct UnfinishedSlot
{
    std::atomic<int> state{kSlotFree};
    char path[kUnfinishedPathMax];
};

UnfinishedSlot g_unfinished[kUnfinishedSlots];
std::atomic<unsigned> g_nextSlot{0};

long ThisProcess()
{
#if defined(_WIN32)
    return static_cast<long>(::_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

bool IsProcessGone(long pid)
{
#if defined(_WIN32)
    (void)pid;
    return false; // not told here: such files are left for their owner
#else
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// Only unlink: safe in a signal handler.
void UnlinkNow(const char* path)
{
#if defined(_WIN32)
    ::_unlink(path);
#else
    ::unlink(path);
#endif
}

} // namespace

std::u16string JpkTemporaryPath(const std::u16string& target)
{
    return target + u"." + Utf8ToUtf16(std::to_string(ThisProcess())) + u".part";
}

bool IsJpkTemporaryPath(const std::u16string& path, std::u16string* target)
{
    static constexpr std::u16string_view kSuffix = u".part";
    if (path.size() <= kSuffix.size() ||
        path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    const size_t digitsEnd = path.size() - kSuffix.size();
    size_t dot = digitsEnd;
    while (dot > 0 && path[dot - 1] >= u'0' && path[dot - 1] <= u'9')
        --dot;
    if (dot == digitsEnd || dot < 2 || path[dot - 1] != u'.' || digitsEnd - dot > 9)
        return false;
    const std::u16string base = path.substr(0, dot - 1);
    if (base.back() == u'/')
        return false;
    if (target)
        *target = base;
    return true;
}

int RemoveAbandonedTemporaryFiles(const std::u16string& target)
{
    namespace fs = std::filesystem;
    const fs::path t(Utf16ToUtf8(target));
    const std::string prefix = t.filename().string() + ".";
    const fs::path folder = t.has_parent_path() ? t.parent_path() : fs::path(".");
    const long self = ThisProcess();
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::u16string ownTarget;
        if (!IsJpkTemporaryPath(Utf8ToUtf16(name), &ownTarget) || Utf16ToUtf8(ownTarget) + "." != prefix)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        const long pid = std::stol(digits);
        if (pid != self && !IsProcessGone(pid))
            continue; // another run is writing it now
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

void NoteUnfinishedFile(const std::u16string& path)
{
    const std::string p = Utf16ToUtf8(path);
    if (p.empty() || p.size() >= kUnfinishedPathMax)
        return;
    int chosen = -1;
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        const int state = g_unfinished[i].state.load(std::memory_order_acquire);
        if (state == kSlotNoted && p == g_unfinished[i].path)
            return;
        if (state == kSlotFree && chosen < 0)
            chosen = i;
    }
    // All slots taken (a long session of the window): reuse one whose file
    // was renamed or removed, else the oldest in turn.
    for (int i = 0; chosen < 0 && i < kUnfinishedSlots; ++i)
        if (!PathExists(g_unfinished[i].path))
            chosen = i;
    if (chosen < 0)
        chosen = static_cast<int>(g_nextSlot.fetch_add(1) % kUnfinishedSlots);
    UnfinishedSlot& slot = g_unfinished[chosen];
    slot.state.store(kSlotFilling, std::memory_order_release);
    std::memcpy(slot.path, p.c_str(), p.size() + 1);
    slot.state.store(kSlotNoted, std::memory_order_release);
}

void RemoveUnfinishedFiles()
{
    for (UnfinishedSlot& slot : g_unfinished)
        if (slot.state.load(std::memory_order_acquire) == kSlotNoted)
            UnlinkNow(slot.path);
}

void JpkFile::SetRetryDelayMs(int ms)
{
    g_retryDelayMs = ms;
}

JpkFile::~JpkFile()
{
    Close();
}

bool JpkFile::Open(int share, const std::u16string& path, int kind)
{
    Close();
    m_attempts = 0;
    m_waits = 0;
    const std::string p = Utf16ToUtf8(path);
    std::u16string target;
    if ((kind == 1 || kind == 2) && IsJpkTemporaryPath(path, &target)) {
        RemoveAbandonedTemporaryFiles(target);
        NoteUnfinishedFile(path); // before the file exists: no moment without it
    }
    const FileCreation creation = CreationOf(kind);
    const FileAccess access = AccessOf(kind);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ++m_attempts;
        if (m_file.Open(p, access, creation, share))
            return true;
        if (kind == 2)
            return false;
        if (attempt == 1) {
            // A missing path or a folder is not going to get better by
            // waiting, nor is a folder where nothing can be created.
            if (!PathExists(p) || IsDirectory(p))
                return false;
            if (kind == 1 && !FolderWritable(p))
                return false;
        }
        ++m_waits;
        std::this_thread::sleep_for(std::chrono::milliseconds(g_retryDelayMs));
    }
    return false;
}

int64_t JpkFile::RawWrite(const void* data, uint32_t count)
{
    return m_file.Write(data, count);
}

bool JpkFile::WriteOnce(const void* data, uint32_t count)
{
    const int64_t n = RawWrite(data, count);
    m_bytesWritten = n < 0 ? 0 : static_cast<uint32_t>(n);
    return n == static_cast<int64_t>(count);
}

bool JpkFile::WriteText(const char16_t* text)
{
    if (!text)
        return false;
    return WriteText(std::u16string_view(text));
}

bool JpkFile::WriteText(std::u16string_view text)
{
    if (!IsOpen())
        return false;
    if (text.empty())
        return true;
    // An encoding without a conversion writes nothing, and says so: a
    // document that never reached the disk must not pass for written.
    if (m_encoding < 0 || m_encoding > 4)
        return false;
    if (!m_markWritten && m_encoding >= 2) {
        static const unsigned char kUtf8[] = {0xEF, 0xBB, 0xBF};
        static const unsigned char kLe[] = {0xFF, 0xFE};
        static const unsigned char kBe[] = {0xFE, 0xFF};
        const bool ok = m_encoding == 2   ? WriteOnce(kUtf8, 3)
                        : m_encoding == 3 ? WriteOnce(kLe, 2)
                                          : WriteOnce(kBe, 2);
        if (!ok)
            return false;
        m_markWritten = true;
    }
    if (m_encoding == 3 || m_encoding == 4) {
        std::vector<unsigned char> bytes(text.size() * 2);
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            const unsigned char lo = static_cast<unsigned char>(u & 0xFF);
            const unsigned char hi = static_cast<unsigned char>(u >> 8);
            bytes[2 * i] = m_encoding == 3 ? lo : hi;
            bytes[2 * i + 1] = m_encoding == 3 ? hi : lo;
        }
        return WriteOnce(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::string bytes;
    if (!ToCodePage(text, m_encoding == 0 ? kCodePageAnsi : kCodePageUtf8, bytes) || bytes.empty())
        return false;
    return WriteOnce(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool JpkFile::WriteBytes(const void* data, uint32_t count)
{
    if (!IsOpen() || !data)
        return false;
    if (count == 0)
        return true;
    return WriteOnce(data, count);
}

bool JpkFile::Flush()
{
    return IsOpen() && m_file.Flush();
}

void JpkFile::Close()
{
    m_file.Close();
    m_bytesWritten = 0;
    m_markWritten = false;
}

} // namespace kmjpk
