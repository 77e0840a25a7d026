/*
 * Finds where the warehouse system keeps its databases and client library by reading its registry
 * file, and writes the result into Globals(). The path-based ReadInstallation loads the file and
 * hands it to the registry-based one. FindInstallation adds its closing warning after any message
 * of theirs. Globals() is changed only after every value has been found.
 */
#include "session/Installation.h"

#include "base/Text.h"
#include "base/UserInterface.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"

namespace kmjpk {
namespace {

bool EndsWithSeparator(const std::u16string& s)
{
    return !s.empty() && (s.back() == u'/' || s.back() == u'\\');
}

void ShowStartupWarning(const std::u16string& text)
{
    Ui().ShowMessage(nullptr, Globals().caption, text, MessageIcon::Warning);
}

// Registry values hold at most 255 characters (a 512-byte buffer).
std::u16string Cut(std::u16string s)
{
    if (s.size() > 255)
        s.resize(255);
    return s;
}

} // namespace

bool ReadInstallation(const std::string& registryPath)
{
    RegistryFile registry;
    if (!registry.Load(registryPath)) {
        // Say which file was looked for and how to name another: the
        // registry's own words alone leave an office guessing.
        const std::u16string path = Utf8ToUtf16(registryPath);
        ShowStartupWarning(
            registry.Error() == RegistryFile::LoadError::TooLarge
                ? FormatText(
                      u"Nie można otworzyć klucza w rejestrze ...\nPlik rejestru jest większy niż 1 MB: %s",
                      path.c_str())
                : FormatText(u"Nie można otworzyć klucza w rejestrze ...\nNie można odczytać pliku rejestru: "
                             u"%s\nInny plik wskazuje zmienna KMJPK_REGISTRY.",
                             path.c_str()));
        return false;
    }
    return ReadInstallation(registry);
}

bool FindInstallation(const std::string& registryPath)
{
    if (ReadInstallation(registryPath))
        return true;
    ShowStartupWarning(u"Prawdopodobnie KALMO-System nie jest zainstalowany ...");
    return false;
}

bool ReadInstallation(const RegistryFile& registry)
{
    // The warehouse key wins when both exist; the bookkeeping key is used only when the warehouse
    // key is absent.
    std::u16string key = kRegistryKeyMg;
    if (!registry.HasKey(key))
        key = kRegistryKeyKpr;
    if (!registry.HasKey(key)) {
        ShowStartupWarning(u"Nie można otworzyć klucza w rejestrze ...");
        return false;
    }
    const auto serverName = registry.Value(key, u"ServerName");
    // Each value is looked up only when the one before it was found. A missing value, whichever it
    // is, gives the same message.
    const auto serverPath = serverName ? registry.Value(key, u"ServerPath") : std::nullopt;
    const auto programPath = serverPath ? registry.Value(key, u"ProgramPath") : std::nullopt;
    if (!serverName || !serverPath || !programPath) {
        ShowStartupWarning(u"Nie można odczytać klucza w rejestrze ...");
        return false;
    }
    const std::u16string name = Cut(*serverName), path = Cut(*serverPath), program = Cut(*programPath);
    if (path.empty())
        return false;
    // Example: ServerPath "/opt/kalmo" and "/opt/kalmo/" both give "/opt/kalmo/dane"; with
    // ServerName "srv" the location becomes "srv:/opt/kalmo/dane".
    const std::u16string dataFolder = EndsWithSeparator(path) ? path + u"dane" : path + u"/dane";
    AppGlobals& g = Globals();
    // An empty ServerName means the databases are reached as a plain folder and the installation
    // is marked local.
    if (!name.empty()) {
        g.databaseLocation = name + u":" + dataFolder;
        g.localInstallation = false;
    } else {
        g.databaseLocation = dataFolder;
        g.localInstallation = true;
    }
    // The client library the warehouse system installs beside its programs.
    g.clientLibraryPath =
        EndsWithSeparator(program) ? program + u"libfbclient.so.2" : program + u"/libfbclient.so.2";
    return true;
}

} // namespace kmjpk
