#pragma once
// Making update packages: the layout the program's update reads (see
// src/update/UpdatePackage.h) and the detached Ed25519 signature published
// beside each package. Used by kmjpk-updatepkg and by the update tests.

#include <string>
#include <string_view>
#include <vector>

namespace kmjpk::updatepkg {

struct PackageEntry
{
    std::u16string name;
    std::string content;
};

// The longest file name the package's 512-byte name field holds with its
// terminator (UTF-16 units).
inline constexpr size_t kMaxNameLength = 255;

// The package of `files`, each cut into chunks of at most `chunkSize` bytes
// and every chunk compressed on its own. An empty file has no chunks. Empty
// (not even a file count) when a name is longer than kMaxNameLength.
std::string BuildUpdatePackage(const std::vector<PackageEntry>& files, size_t chunkSize = 256 * 1024);

// A fresh key pair: 32-byte private seed and 32-byte public key.
bool GenerateSigningKey(std::string& privateKey, std::string& publicKey);
bool PublicKeyOf(const std::string& privateKey, std::string& publicKey);
// The 64-byte signature of `package`.
bool SignPackage(std::string_view package, const std::string& privateKey, std::string& signature);

std::string ToHex(std::string_view bytes);

} // namespace kmjpk::updatepkg
