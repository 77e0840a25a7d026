/*
 * Holds the 2048-byte settings image in memory and maps each setting to fixed bytes of it. Text
 * fields are handled as little-endian UTF-16 units, one byte at a time, and the start-up flag as
 * four bytes. Load and Save move the whole image at once, so the setters change only memory until
 * Save runs.
 */
#include "session/AppConfig.h"

#include "platform/CodePage.h"
#include "platform/SharedFile.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace kmjpk {
namespace {

// Each field ends where the next begins: 64 units are 128 bytes, so the operator starts at 128; 32
// more units reach 192; 512 units reach 1216, the flag's offset.
constexpr size_t kCompanyOffset = 0, kCompanyUnits = 64;
constexpr size_t kOperatorOffset = 128, kOperatorUnits = 32;
constexpr size_t kFolderOffset = 192, kFolderUnits = 512;
constexpr size_t kVersionCheckOffset = 1216;

} // namespace

AppConfig::AppConfig()
{
    Clear();
}

void AppConfig::Clear()
{
    // Zeroing empties every text field; the flag is then set again, so a fresh or unreadable
    // record still checks for a new version.
    m_bytes.fill(0);
    SetCheckVersionAtStart(true);
}

std::u16string AppConfig::TextAt(size_t offset, size_t units) const
{
    std::u16string s;
    for (size_t i = 0; i < units; ++i) {
        // Low byte first: the bytes 0x41, 0x00 give the unit 'A'. Reading stops at the first zero
        // unit, or after `units` units when the field is full.
        const char16_t c =
            static_cast<char16_t>(m_bytes[offset + 2 * i] | (m_bytes[offset + 2 * i + 1] << 8));
        if (!c)
            break;
        s.push_back(c);
    }
    return s;
}

void AppConfig::SetTextAt(size_t offset, size_t units, const std::u16string& text)
{
    // Clearing the whole width first leaves no tail of a longer earlier value. With 64 units, a
    // 70-unit name keeps its first 63 units and a zero after them.
    std::memset(m_bytes.data() + offset, 0, units * 2);
    // Keep room for the terminator.
    const size_t n = text.size() < units ? text.size() : units - 1;
    for (size_t i = 0; i < n; ++i) {
        m_bytes[offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        m_bytes[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

std::u16string AppConfig::StartupCompany() const
{
    return TextAt(kCompanyOffset, kCompanyUnits);
}
void AppConfig::SetStartupCompany(const std::u16string& name)
{
    SetTextAt(kCompanyOffset, kCompanyUnits, name);
}
std::u16string AppConfig::LastOperator() const
{
    return TextAt(kOperatorOffset, kOperatorUnits);
}
void AppConfig::SetLastOperator(const std::u16string& id)
{
    SetTextAt(kOperatorOffset, kOperatorUnits, id);
}
std::u16string AppConfig::LastOutputFolder() const
{
    return TextAt(kFolderOffset, kFolderUnits);
}
void AppConfig::SetLastOutputFolder(const std::u16string& folder)
{
    SetTextAt(kFolderOffset, kFolderUnits, folder);
}

bool AppConfig::CheckVersionAtStart() const
{
    int32_t v = 0;
    // Any non-zero byte among the four counts as on, whatever the byte order.
    std::memcpy(&v, m_bytes.data() + kVersionCheckOffset, 4);
    return v != 0;
}

void AppConfig::SetCheckVersionAtStart(bool on)
{
    const uint32_t v = on ? 1 : 0;
    m_bytes[kVersionCheckOffset] = static_cast<uint8_t>(v);
    m_bytes[kVersionCheckOffset + 1] = 0;
    m_bytes[kVersionCheckOffset + 2] = 0;
    m_bytes[kVersionCheckOffset + 3] = 0;
}

void AppConfig::Load(const std::u16string& path)
{
    const std::string p = Utf16ToUtf8(path);
    SharedFile f;
    bool opened = false;
    // A file that exists but is briefly locked gets five tries; a missing path or a directory
    // stops after the first. The sleep also follows the fifth failure, so five failures wait about
    // 500 ms.
    for (int attempt = 1; attempt <= 5 && !opened; ++attempt) {
        opened = f.Open(p, FileAccess::Read, FileCreation::OpenExisting, 1);
        if (opened)
            break;
        if (attempt == 1 && (!PathExists(p) || IsDirectory(p)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Reading into a separate buffer means a short read never leaves the image partly overwritten.
    std::array<uint8_t, kSize> bytes{};
    if (opened && f.Read(bytes.data(), kSize) == static_cast<int64_t>(kSize)) {
        m_bytes = bytes;
        return;
    }
    Clear();
}

bool AppConfig::Save(const std::u16string& path) const
{
    SharedFile f;
    if (!f.Open(Utf16ToUtf8(path), FileAccess::Write, FileCreation::CreateAlways, 0))
        return false;
    return f.Write(m_bytes.data(), kSize) == static_cast<int64_t>(kSize);
}

} // namespace kmjpk
