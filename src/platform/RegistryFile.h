#pragma once
// Read-only access to the installation settings that the warehouse system
// keeps in the Windows registry. Here they live in an INI file with one
// section per key path, e.g.
//
//   ; the warehouse system on this server
//   [Software\KALMO-Soft\KALMO-System MG]
//   ServerName=localhost
//   ServerPath=/srv/kalmo
//
// The file is $KMJPK_REGISTRY, else /etc/kalmo-soft/registry.ini. It is
// UTF-8; section and value names compare without regard to letter case, as
// registry names do. A line whose first non-blank character is ';' or '#' is
// a comment. A value is everything after '=' (blanks around it and one pair
// of enclosing quotes removed), taken literally: a ';' inside it is part of
// the value, as in the registry, so comments go on lines of their own.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace kmjpk {

class RegistryFile
{
  public:
    // The file the program reads when nothing else is said.
    static std::string DefaultPath();

    // A registry file is small; anything beyond this is refused unread.
    static constexpr size_t kMaxBytes = 1024 * 1024;

    enum class LoadError { None, CannotRead, TooLarge };

    // Loads the file. False when it cannot be read or is larger than
    // kMaxBytes (Error() says which); a line that is neither a section, a
    // value nor a comment is ignored.
    bool Load(const std::string& path);
    LoadError Error() const { return m_error; }

    std::optional<std::u16string> Value(const std::u16string& keyPath, const std::u16string& name) const;
    // Whether the file has a section for the key path (even an empty one).
    bool HasKey(const std::u16string& keyPath) const;

    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    LoadError m_error = LoadError::None;
    // Keys are upper-cased "section\nname".
    std::map<std::u16string, std::u16string> m_values;
    std::map<std::u16string, bool> m_sections;
};

} // namespace kmjpk
