#include "update/UpdatePackage.h"

#include "jpk/JpkFile.h"
#include "platform/CodePage.h"
#include "platform/SharedFile.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <set>

namespace kmjpk {
namespace {

constexpr size_t kNameFieldBytes = 512;
constexpr size_t kNameFieldUnits = kNameFieldBytes / 2;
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

} // namespace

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

bool WritePackageFiles(const std::vector<PackageFile>& files)
{
    std::vector<std::string> written;
    auto dropTemporaries = [&written] {
        for (const auto& path : written)
            RemoveFile(path);
    };
    for (const auto& file : files) {
        std::u16string temporary = TemporaryPackageFileName(file.name);
        JpkFile out;
        if (!out.Open(0, temporary, 1)) {
            dropTemporaries();
            return false;
        }
        written.push_back(LocalPath(temporary));
        bool ok = true;
        // JpkFile writes at most 4 GiB at once; a content is written in
        // pieces of 1 MiB.
        constexpr size_t kPiece = 1 << 20;
        for (size_t pos = 0; ok && pos < file.content.size(); pos += kPiece) {
            size_t n = std::min(kPiece, file.content.size() - pos);
            ok = out.WriteBytes(file.content.data() + pos, static_cast<uint32_t>(n));
        }
        ok = ok && out.Flush();
        out.Close();
        if (!ok) {
            dropTemporaries();
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!RenameFile(written[i], LocalPath(files[i].name))) {
            for (size_t j = i; j < written.size(); ++j)
                RemoveFile(written[j]);
            return false;
        }
    }
    return true;
}

bool InstallPackage(std::string_view package)
{
    std::vector<PackageFile> files;
    if (!ParseUpdatePackage(package, files))
        return false;
    return WritePackageFiles(files);
}

} // namespace kmjpk
