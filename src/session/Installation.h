#pragma once
// Where the warehouse system is installed: read from its registry entries
// (the registry file here) into the installation fields of AppGlobals.

#include "platform/RegistryFile.h"

#include <string>

namespace kmjpk {

inline constexpr char16_t kRegistryKeyMg[] = u"Software\\KALMO-Soft\\KALMO-System MG";
inline constexpr char16_t kRegistryKeyKpr[] = u"Software\\KALMO-Soft\\KALMO-System KPR";

// Fills database location, local-installation flag and client library path
// of Globals() from the registry file at `registryPath`. The key of the
// warehouse program is tried first, then that of the bookkeeping program.
// Shows "Nie można otworzyć klucza w rejestrze ..." when neither exists and
// "Nie można odczytać klucza w rejestrze ..." when a value is missing; an
// empty ServerPath fails without a message of its own. A registry file that
// cannot be read, or is larger than 1 MB, is reported with its path and the
// name of the variable KMJPK_REGISTRY under the first message.
bool ReadInstallation(const std::string& registryPath);

// ReadInstallation followed, when it fails, by the start-up's conclusion
// "Prawdopodobnie KALMO-System nie jest zainstalowany ...".
bool FindInstallation(const std::string& registryPath);

// The same on an already loaded registry file.
bool ReadInstallation(const RegistryFile& registry);

} // namespace kmjpk
