#include "db/ClientLibrary.h"

#include "base/Text.h"
#include "base/UserInterface.h"
#include "platform/CodePage.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

namespace kmjpk {

void ClearConnectionTable(); // ConnectionTable.cpp

namespace {

struct ClientBinding
{
    void* module = nullptr;
    ClientEntryPoints entryPoints;
    std::u16string path;
    int majorVersion = 0;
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

// The major version the library reports of itself. Its version string ends
// in the product and its version ("LI-V6.3.11.33637 Firebird 3.0"); the
// number in front of it is the InterBase-compatible one, as is what
// isc_get_client_major_version answers, so that answer is only the fallback
// of a client without the string.
int LibraryMajorVersion(const ClientEntryPoints& table)
{
    if (table.isc_get_client_version) {
        // The client writes at most a few dozen characters; the rest of the
        // buffer is a margin for an unusual build.
        char text[256] = {};
        table.isc_get_client_version(text);
        text[sizeof text - 1] = '\0';
        static constexpr char kProduct[] = "Firebird ";
        if (const char* product = std::strstr(text, kProduct)) {
            const char* number = product + sizeof kProduct - 1;
            if (std::isdigit(static_cast<unsigned char>(*number)))
                return std::atoi(number);
        }
    }
    return table.isc_get_client_major_version ? table.isc_get_client_major_version() : 0;
}

bool IsUtf8Codeset(const char* codeset)
{
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// File names are UTF-8 on this platform; the client takes the codeset of
// LC_CTYPE for theirs. Only LC_CTYPE changes, and only when it is not UTF-8
// already (numbers and messages keep their locale).
void UseUtf8FileNames()
{
    if (IsUtf8Codeset(nl_langinfo(CODESET)))
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace

bool LoadClientLibrary(const std::u16string& preferredPath)
{
    ClientBinding& binding = Binding();
    if (binding.module)
        return true;

    UseUtf8FileNames();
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
    binding.majorVersion = LibraryMajorVersion(binding.entryPoints);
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
    binding.majorVersion = 0;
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

int ClientMajorVersion()
{
    return Binding().majorVersion;
}

bool ClientVersion3To5()
{
    const int major = Binding().majorVersion;
    return major >= 3 && major <= 5;
}

} // namespace kmjpk
