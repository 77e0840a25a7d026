#pragma once
// The settings file "kmjpk.cfg": a binary image of exactly 2048 bytes, read
// and written whole. Text fields are UTF-16LE, zero-terminated and
// zero-padded to their width:
//
//   offset    0, 64 units   company short name to select at start-up (read only)
//   offset  128, 32 units   identifier of the last operator who logged in
//   offset  192, 512 units  last output folder chosen for a JPK file
//   offset 1216, int32 LE   check for a new version at start-up (non-zero = yes)
//   offset 1220, 828 bytes  reserved, zero

#include <array>
#include <cstdint>
#include <string>

namespace kmjpk {

class AppConfig
{
  public:
    static constexpr size_t kSize = 2048;

    AppConfig();

    // Reads the file (five attempts 100 ms apart unless it is missing). When
    // it cannot be read whole, everything is cleared and the start-up version
    // check is on.
    void Load(const std::u16string& path);
    // Writes the whole record; failures are silent, as the settings are a
    // convenience.
    bool Save(const std::u16string& path) const;

    std::u16string StartupCompany() const;
    void SetStartupCompany(const std::u16string& name);
    std::u16string LastOperator() const;
    void SetLastOperator(const std::u16string& id);
    std::u16string LastOutputFolder() const;
    void SetLastOutputFolder(const std::u16string& folder);
    bool CheckVersionAtStart() const;
    void SetCheckVersionAtStart(bool on);

    const std::array<uint8_t, kSize>& Bytes() const { return m_bytes; }
    void Clear();

  private:
    std::u16string TextAt(size_t offset, size_t units) const;
    void SetTextAt(size_t offset, size_t units, const std::u16string& text);

    std::array<uint8_t, kSize> m_bytes{};
};

} // namespace kmjpk
