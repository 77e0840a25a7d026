#include "session/Installation.h"

#include "base/UserInterface.h"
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
        ShowStartupWarning(u"Nie można otworzyć klucza w rejestrze ...");
        return false;
    }
    return ReadInstallation(registry);
}

bool ReadInstallation(const RegistryFile& registry)
{
    std::u16string key = kRegistryKeyMg;
    if (!registry.HasKey(key))
        key = kRegistryKeyKpr;
    if (!registry.HasKey(key)) {
        ShowStartupWarning(u"Nie można otworzyć klucza w rejestrze ...");
        return false;
    }
    const auto serverName = registry.Value(key, u"ServerName");
    const auto serverPath = serverName ? registry.Value(key, u"ServerPath") : std::nullopt;
    const auto programPath = serverPath ? registry.Value(key, u"ProgramPath") : std::nullopt;
    if (!serverName || !serverPath || !programPath) {
        ShowStartupWarning(u"Nie można odczytać klucza w rejestrze ...");
        return false;
    }
    const std::u16string name = Cut(*serverName), path = Cut(*serverPath), program = Cut(*programPath);
    if (path.empty())
        return false;
    const std::u16string dataFolder = EndsWithSeparator(path) ? path + u"dane" : path + u"/dane";
    AppGlobals& g = Globals();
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
