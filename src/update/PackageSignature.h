#pragma once
// Authenticity of an update package.
//
// The package travels over plain HTTP, so anyone on the way could replace
// it. The server therefore publishes a detached Ed25519 signature beside
// it, and the program installs only a package whose signature verifies
// against the public key built into it (the CMake cache setting
// KMJPK_UPDATE_PUBLIC_KEY, 64 hex digits). A build without a key refuses
// every package.
//
// The signature covers the release date too (ReleaseSignedText): the
// version file that announces the date is not signed itself, but a package
// verifies only under the date it was signed with. Serving an older signed
// package under a newer date therefore fails the signature, and the date
// that verifies is the one compared with the running program's.

#include "update/ReleaseDate.h"

#include <string>
#include <string_view>

namespace kmjpk {

inline constexpr size_t kUpdateSignatureBytes = 64;
inline constexpr size_t kUpdatePublicKeyBytes = 32;

// True only for a 64-byte signature of exactly `package` (the bytes signed)
// made with the private key of the 32-byte `publicKey`.
bool VerifyPackageSignature(std::string_view package, std::string_view signature, std::string_view publicKey);

// What the maker signs for a release: the ASCII line
// "KMJPK release DD-MM-YYYY\n" with the release date, then the 32-byte
// SHA-256 of the package.
std::string ReleaseSignedText(const ReleaseDate& date, std::string_view package);

// VerifyPackageSignature of ReleaseSignedText(date, package).
bool VerifyReleaseSignature(const ReleaseDate& date, std::string_view package, std::string_view signature,
                            std::string_view publicKey);

// The key the update trusts: the built-in one, or the one a test set.
// Empty when there is none.
std::string UpdatePublicKey();
// Replaces the trusted key (raw 32 bytes); an empty key brings back the
// built-in one. For tests, which sign their packages with a key pair of
// their own.
void SetUpdatePublicKeyForTests(std::string key);

// 2*n hex digits into n bytes; false for anything else.
bool DecodeHex(std::string_view hex, std::string& bytes);

} // namespace kmjpk
