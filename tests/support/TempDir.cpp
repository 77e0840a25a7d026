/*
 * Creates a uniquely named folder under the system temporary directory and deletes it with all its
 * contents on destruction. Alongside it are whole-file read and write helpers and the source and
 * build folders taken from the environment.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kmjpk::test {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kmjpk-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, which is why it gets the string's writable
    // buffer; the folder exists once the call returns.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Give write permission back to anything a test made read-only.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty iterator range, hence an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string SourceDir()
{
    const char* s = std::getenv("KMJPK_SOURCE_DIR");
    return s ? s : ".";
}

std::string BinaryDir()
{
    const char* s = std::getenv("KMJPK_BINARY_DIR");
    return s ? s : ".";
}

} // namespace kmjpk::test
