/*
 * Parses the INI file that stands in for the registry into two maps at Load, then answers lookups
 * from them. Section and value names are upper-cased both when stored and when looked up, so case
 * is ignored. Each value is stored under "SECTION\nNAME". Every section header is recorded for
 * HasKey, even one with no values.
 */
#include "platform/RegistryFile.h"

#include "platform/CodePage.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QString>

namespace kmjpk {
namespace {

std::u16string Upper(const std::u16string& s)
{
    return QString::fromStdU16String(s).toUpper().toStdU16String();
}

// Strips spaces, tabs and line-end characters from both ends, so "  Name \r" gives "Name" and CRLF
// files read like LF files; an all-blank line gives "".
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace

std::string RegistryFile::DefaultPath()
{
    if (const char* env = std::getenv("KMJPK_REGISTRY"); env && *env)
        return env;
    return "/etc/kalmo-soft/registry.ini";
}

bool RegistryFile::Load(const std::string& path)
{
    // State is cleared first, so a failed load leaves no values from an earlier file.
    m_values.clear();
    m_sections.clear();
    m_path = path;
    m_error = LoadError::None;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        m_error = LoadError::CannotRead;
        return false;
    }
    // Read at most one byte past the limit: a device or a runaway file
    // (/dev/zero, a log written to the wrong name) must not fill the memory.
    std::string bytes(kMaxBytes + 1, '\0');
    // A short read at end of file only sets failbit; only bad() counts as a read error.
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        m_error = LoadError::CannotRead;
        return false;
    }
    bytes.resize(static_cast<size_t>(file.gcount()));
    // gcount is how many bytes arrived: a file of exactly kMaxBytes passes, while one byte more
    // gives kMaxBytes + 1 and is refused.
    if (bytes.size() > kMaxBytes) {
        m_error = LoadError::TooLarge;
        return false;
    }
    std::istringstream in(bytes);
    std::string line;
    // Values before the first section header go under the empty section name.
    std::u16string section;
    bool first = true;
    while (std::getline(in, line)) {
        // The UTF-8 byte order mark is dropped from the first line only.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Upper(Utf8ToUtf16(Trim(line.substr(1, line.size() - 2))));
            m_sections[section] = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // getline never leaves a newline in a line, so the separator cannot run section and name
        // together; a repeated name in a section keeps its last value.
        m_values[section + u'\n' + Upper(Utf8ToUtf16(name))] = Utf8ToUtf16(value);
    }
    return true;
}

std::optional<std::u16string> RegistryFile::Value(const std::u16string& keyPath,
                                                  const std::u16string& name) const
{
    auto it = m_values.find(Upper(keyPath) + u'\n' + Upper(name));
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

} // namespace kmjpk

namespace kmjpk {

bool RegistryFile::HasKey(const std::u16string& keyPath) const
{
    return m_sections.count(Upper(keyPath)) > 0;
}

} // namespace kmjpk
