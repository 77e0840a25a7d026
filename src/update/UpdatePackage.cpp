#include "update/UpdatePackage.h"

#include "platform/CodePage.h"
#include "update/OnlineUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>

namespace kmjpk {
namespace {

constexpr size_t kNameFieldBytes = 512;
constexpr size_t kNameFieldUnits = kNameFieldBytes / 2;
static_assert(kMaxPackageFileNameLength == kNameFieldUnits - 1);
// The largest output zlib can produce per input byte is a little over 1000;
// a stated size beyond that is a lie and is refused before anything is
// allocated for it.
constexpr uint64_t kMaxInflateRatio = 1032;
// No file of a release comes near this; it keeps every size within zlib's
// 32-bit counters.
constexpr uint32_t kMaxChunkSize = 1u << 30;

class Reader
{
  public:
    explicit Reader(std::string_view data) : m_data(data) {}

    bool ReadU32(uint32_t& value)
    {
        if (m_data.size() - m_pos < 4)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_pos);
        value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        m_pos += 4;
        return true;
    }
    bool ReadI32(int32_t& value)
    {
        uint32_t u = 0;
        if (!ReadU32(u))
            return false;
        value = static_cast<int32_t>(u);
        return true;
    }
    bool Take(size_t count, std::string_view& out)
    {
        if (m_data.size() - m_pos < count)
            return false;
        out = m_data.substr(m_pos, count);
        m_pos += count;
        return true;
    }
    bool AtEnd() const { return m_pos == m_data.size(); }

  private:
    std::string_view m_data;
    size_t m_pos = 0;
};

// One complete zlib stream of exactly `compressed`, yielding exactly
// `expected` bytes, appended to `out`. One byte of room beyond the stated
// size shows a stream that would give more than it claims.
bool InflateChunk(std::string_view compressed, uint32_t expected, std::string& out)
{
    if (expected > kMaxChunkSize || expected > compressed.size() * kMaxInflateRatio + 64)
        return false;
    size_t start = out.size();
    out.resize(start + expected + 1);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        out.resize(start);
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    zs.avail_out = expected + 1;
    int rc = inflate(&zs, Z_FINISH);
    bool ok = rc == Z_STREAM_END && zs.total_out == expected && zs.avail_in == 0;
    inflateEnd(&zs);
    out.resize(ok ? start + expected : start);
    return ok;
}

bool ReadName(std::string_view field, std::u16string& name)
{
    name.clear();
    for (size_t i = 0; i < kNameFieldUnits; ++i) {
        char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(field[2 * i]) |
                                              static_cast<unsigned char>(field[2 * i + 1]) << 8);
        if (unit == 0)
            return true;
        name.push_back(unit);
    }
    return false; // no terminator within the field: more than 255 characters
}

std::string LocalPath(std::u16string_view name)
{
    return Utf16ToUtf8(name);
}

constexpr char16_t kSetAsidePrefix[] = u"oldver_";

std::function<void(const std::string&)>& StepHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

void StepDone(const std::string& step)
{
    if (StepHook())
        StepHook()(step);
}

// The program and libraries run; anything else is data.
mode_t NewFileMode(std::u16string_view name)
{
    const bool library = name.size() > 3 && (name.substr(name.size() - 3) == u".so" ||
                                             name.find(u".so.") != std::u16string_view::npos);
    return name == std::u16string_view(kProgramFileName) || library ? 0755 : 0644;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min<size_t>(bytes.size(), size_t(1) << 20));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A fresh file of our own: a leftover under the name (a killed run's, or a
// link someone planted) is removed, never followed or reused.
bool WriteTemporary(const std::string& path, std::string_view content, mode_t mode)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

void SyncFolder()
{
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void SetSwapStepHookForTests(std::function<void(const std::string& step)> hook)
{
    StepHook() = std::move(hook);
}

bool IsPlainPackageFileName(std::u16string_view name)
{
    if (name.empty() || name == u"." || name.find(u"..") != std::u16string_view::npos)
        return false;
    for (char16_t c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c < 0x20 || c == 0x7F)
            return false;
        if (c >= 0xD800 && c <= 0xDFFF)
            return false; // lone or paired surrogates: no stable file name
    }
    if (name.substr(0, 7) == u"oldver_" || name.substr(0, 7) == u"newver_")
        return false;
    return true;
}

std::u16string TemporaryPackageFileName(std::u16string_view name)
{
    return std::u16string(u"newver_") + std::u16string(name) + u".tmp";
}

bool ParseUpdatePackage(std::string_view package, std::vector<PackageFile>& files)
{
    files.clear();
    Reader reader(package);
    int32_t fileCount = 0;
    if (!reader.ReadI32(fileCount))
        return false;
    if (fileCount <= 0)
        return true; // nothing to install, whatever follows
    std::set<std::u16string> names;
    std::vector<PackageFile> parsed;
    for (int32_t f = 0; f < fileCount; ++f) {
        std::string_view field;
        PackageFile file;
        if (!reader.Take(kNameFieldBytes, field) || !ReadName(field, file.name))
            return false;
        if (!IsPlainPackageFileName(file.name) || !names.insert(file.name).second)
            return false;
        int32_t chunkCount = 0;
        if (!reader.ReadI32(chunkCount))
            return false;
        for (int32_t c = 0; c < chunkCount; ++c) {
            uint32_t size = 0;
            uint32_t compressedSize = 0;
            std::string_view data;
            if (!reader.ReadU32(size) || !reader.ReadU32(compressedSize) ||
                !reader.Take(compressedSize, data))
                return false;
            if (!InflateChunk(data, size, file.content))
                return false;
        }
        parsed.push_back(std::move(file));
    }
    // Bytes after the last file mean the package is not the one that was
    // built: damaged, or two run together.
    if (!reader.AtEnd())
        return false;
    files = std::move(parsed);
    return true;
}

bool WritePackageFiles(const std::vector<PackageFile>& files, bool keepOld, std::u16string* failedSetAside)
{
    if (failedSetAside)
        failedSetAside->clear();
    struct Slot
    {
        std::string target, temporary, setAside;
        bool existed = false;  // the target was there before
        bool linked = false;   // setAside made by us
        bool replaced = false; // the new file renamed in
    };
    std::vector<Slot> slots;
    slots.reserve(files.size());
    for (const auto& file : files) {
        Slot slot;
        slot.target = LocalPath(file.name);
        slot.temporary = LocalPath(TemporaryPackageFileName(file.name));
        slot.setAside = LocalPath(std::u16string(kSetAsidePrefix) + file.name);
        slots.push_back(std::move(slot));
    }
    // Undoes everything: the old files back under their names (a rename over
    // the new one, atomic), the new files that had no predecessor removed,
    // the temporary files and our set-aside names gone.
    auto undo = [&slots] {
        for (auto& slot : slots) {
            if (slot.replaced) {
                if (slot.linked)
                    ::rename(slot.setAside.c_str(), slot.target.c_str());
                else if (!slot.existed)
                    ::unlink(slot.target.c_str());
            } else if (slot.linked) {
                ::unlink(slot.setAside.c_str());
            }
            ::unlink(slot.temporary.c_str());
        }
        SyncFolder();
    };

    // 1. Every new file complete and durable under its temporary name, with
    // the mode of the file it will replace.
    for (size_t i = 0; i < files.size(); ++i) {
        struct stat old
        {
        };
        const bool existed = ::lstat(slots[i].target.c_str(), &old) == 0;
        if (existed && !S_ISREG(old.st_mode)) {
            undo();
            return false; // never replace a folder, a link or a device
        }
        slots[i].existed = existed;
        const mode_t mode = existed ? (old.st_mode & 0777) : NewFileMode(files[i].name);
        if (!WriteTemporary(slots[i].temporary, files[i].content, mode)) {
            undo();
            return false;
        }
        StepDone("write " + slots[i].temporary);
    }
    // 2. The old files kept under "oldver_" names, as second names of the
    // same files: the target names keep pointing at a complete program.
    if (keepOld) {
        for (size_t i = 0; i < files.size(); ++i) {
            Slot& slot = slots[i];
            if (!slot.existed)
                continue;
            ::unlink(slot.setAside.c_str());
            if (::link(slot.target.c_str(), slot.setAside.c_str()) != 0) {
                if (failedSetAside)
                    *failedSetAside = files[i].name;
                undo();
                return false;
            }
            slot.linked = true;
            StepDone("set aside " + slot.target);
        }
        SyncFolder();
    }
    // 3. The new files renamed over the old names, each in one step.
    for (auto& slot : slots) {
        if (::rename(slot.temporary.c_str(), slot.target.c_str()) != 0) {
            undo();
            return false;
        }
        slot.replaced = true;
        StepDone("rename " + slot.target);
    }
    // 4. The renames made durable.
    SyncFolder();
    StepDone("sync");
    return true;
}

bool InstallPackage(std::string_view package)
{
    std::vector<PackageFile> files;
    if (!ParseUpdatePackage(package, files))
        return false;
    return WritePackageFiles(files, false, nullptr);
}

} // namespace kmjpk
