#include "db/ClientLibrary.h"

#include "base/Text.h"
#include "base/UserInterface.h"
#include "platform/CodePage.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace kmjpk {

void ClearConnectionTable(); // ConnectionTable.cpp

namespace {

struct ClientBinding
{
    void* module = nullptr;
    ClientEntryPoints entryPoints;
    std::u16string path;
    bool version3To5 = false;
};

ClientBinding& Binding()
{
    static ClientBinding binding;
    return binding;
}

// The names a missing client is reported by: the first candidate searched.
constexpr char16_t kClientLibraryName[] = u"libfbclient.so.2";

void* OpenLibrary(const std::string& file)
{
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* OpenFirstCandidate(const std::u16string& preferredPath)
{
    if (!preferredPath.empty()) {
        const std::string path = Utf16ToUtf8(preferredPath);
        if (access(path.c_str(), F_OK) == 0) {
            if (void* module = OpenLibrary(path))
                return module;
        }
    }
    for (const char* name : {"libfbclient.so.2", "libfbclient.so"}) {
        if (void* module = OpenLibrary(name))
            return module;
    }
    return nullptr;
}

// Resolves every entry point in order; false at the first missing required
// one, after its message (only one message per attempt).
bool ResolveEntryPoints(void* module, ClientEntryPoints& table)
{
    table = ClientEntryPoints{};
#define KMJPK_RESOLVE(name, required)                                                                        \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(module, #name));                               \
    if (!table.name && (required)) {                                                                         \
        Ui().ShowMessage(nullptr, u"" #name, u"Nie można znaleźć funkcji Firebird client",                   \
                         MessageIcon::Warning);                                                              \
        table = ClientEntryPoints{};                                                                         \
        return false;                                                                                        \
    }
    KMJPK_CLIENT_ENTRY_POINTS(KMJPK_RESOLVE)
#undef KMJPK_RESOLVE
    return true;
}

// The file the entry points were found in.
std::u16string ModulePath(const ClientEntryPoints& table)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(table.isc_attach_database), &info) && info.dli_fname)
        return Utf8ToUtf16(info.dli_fname);
    return {};
}

// The major version of the library file: the first number after ".so." in
// the name the file really has (libfbclient.so.2 is a link to
// libfbclient.so.3.0.11). 0 when the name carries none.
int FileMajorVersion(const std::u16string& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || !realpath(Utf16ToUtf8(path).c_str(), resolved))
        return 0;
    const std::string name(resolved);
    const size_t so = name.rfind(".so.");
    if (so == std::string::npos)
        return 0;
    return std::atoi(name.c_str() + so + 4);
}

} // namespace

bool LoadClientLibrary(const std::u16string& preferredPath)
{
    ClientBinding& binding = Binding();
    if (binding.module)
        return true;

    void* module = OpenFirstCandidate(preferredPath);
    if (!module) {
        Ui().ShowMessage(
            nullptr, kProgramCaption,
            FormatText(u"Nie można załadować biblioteki klienckiej Firebird:\n%s", kClientLibraryName),
            MessageIcon::Warning);
        return false;
    }
    if (!ResolveEntryPoints(module, binding.entryPoints)) {
        dlclose(module);
        return false;
    }
    binding.module = module;
    ClearConnectionTable();
    binding.path = ModulePath(binding.entryPoints);
    // The file's own version decides, as a version resource would; the
    // client's answer is only a fallback, since Firebird clients report the
    // InterBase-compatible major number 6 there.
    int major = FileMajorVersion(binding.path);
    if (major == 0 && binding.entryPoints.isc_get_client_major_version)
        major = binding.entryPoints.isc_get_client_major_version();
    binding.version3To5 = major >= 3 && major <= 5;
    return true;
}

void UnloadClientLibrary()
{
    ClientBinding& binding = Binding();
    if (!binding.module)
        return;
    dlclose(binding.module);
    binding.module = nullptr;
    binding.entryPoints = ClientEntryPoints{};
    binding.path.clear();
    binding.version3To5 = false;
}

bool ClientLibraryLoaded()
{
    return Binding().module != nullptr;
}

const ClientEntryPoints& Client()
{
    return Binding().entryPoints;
}

std::u16string ClientLibraryPath()
{
    return Binding().path;
}

bool ClientVersion3To5()
{
    return Binding().version3To5;
}

} // namespace kmjpk
