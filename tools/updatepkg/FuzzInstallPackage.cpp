// libFuzzer target for InstallPackage: any bytes may come in, nothing may
// crash, and every file that comes out must be a plain file of the current
// folder. The folder is a fresh one inside a fresh parent; after each input
// the parent must still hold only that folder, the folder no subfolder, and
// the folder is emptied again. Built and run by tools/fuzz_update_package.sh.
#include "update/UpdatePackage.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

fs::path g_parent;
fs::path g_work;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_install_package: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string tmpl = (fs::temp_directory_path() / "kmjpk-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        Fail("mkdtemp failed");
    g_parent = tmpl;
    g_work = g_parent / "work";
    fs::create_directory(g_work);
    if (chdir(g_work.c_str()) != 0)
        Fail("chdir failed");
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_parent, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kmjpk::InstallPackage(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& entry : fs::directory_iterator(g_parent))
        if (entry.path() != g_work)
            Fail("written outside the current folder: " + entry.path().string());
    if (fs::current_path() != g_work)
        Fail("the current folder changed");
    for (const auto& entry : fs::directory_iterator(g_work)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            Fail("not a plain file: " + entry.path().string());
        std::string name = entry.path().filename().string();
        if (name.rfind("newver_", 0) == 0)
            Fail("temporary file left behind: " + name);
        fs::remove(entry.path());
    }
    return 0;
}
