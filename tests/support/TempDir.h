#pragma once
// A unique temporary folder, removed with everything in it when the guard
// goes out of scope.

#include <string>

namespace kmjpk::test {

class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Whole content of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Folder of the source tree and of the build, from the test environment.
std::string SourceDir();
std::string BinaryDir();

} // namespace kmjpk::test
