/*
 * Checks that an update package carries an Ed25519 signature by the update key over text that
 * binds the package to its release date. ReleaseSignedText builds that text,
 * VerifyReleaseSignature hands it to VerifyPackageSignature, and that checks sizes and runs
 * OpenSSL's one-shot verification. UpdatePublicKey gives the test key when one is set, else the
 * compiled hex key decoded by DecodeHex.
 */
#include "update/PackageSignature.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#ifndef KMJPK_UPDATE_PUBLIC_KEY
#define KMJPK_UPDATE_PUBLIC_KEY ""
#endif

namespace kmjpk {
namespace {

std::string& TestKey()
{
    static std::string key;
    return key;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool DecodeHex(std::string_view hex, std::string& bytes)
{
    bytes.clear();
    if (hex.size() % 2 != 0)
        return false;
    // Two characters make one byte, either case: "0aF3" gives 0x0A 0xF3. An odd length or any
    // other character leaves bytes empty.
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexValue(hex[i]);
        int lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

std::string UpdatePublicKey()
{
    if (!TestKey().empty())
        return TestKey();
    std::string key;
    // A compiled key that does not decode to exactly the key size gives an empty key, which
    // VerifyPackageSignature rejects by its size.
    if (!DecodeHex(KMJPK_UPDATE_PUBLIC_KEY, key) || key.size() != kUpdatePublicKeyBytes)
        return {};
    return key;
}

void SetUpdatePublicKeyForTests(std::string key)
{
    TestKey() = std::move(key);
}

std::string ReleaseSignedText(const ReleaseDate& date, std::string_view package)
{
    char line[64];
    // Day and month are zero-padded to two digits, the year to four, then a newline; the raw
    // 32-byte digest follows.
    const int n = std::snprintf(line, sizeof line, "KMJPK release %02u-%02u-%04d\n", unsigned(date.day),
                                unsigned(date.month), int(date.year));
    std::string text(line, n > 0 ? static_cast<size_t>(n) : 0);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(package.data(), package.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size != 32)
        return {}; // verifies nothing
    text.append(reinterpret_cast<const char*>(digest), size);
    return text;
}

bool VerifyReleaseSignature(const ReleaseDate& date, std::string_view package, std::string_view signature,
                            std::string_view publicKey)
{
    const std::string text = ReleaseSignedText(date, package);
    return !text.empty() && VerifyPackageSignature(text, signature, publicKey);
}

bool VerifyPackageSignature(std::string_view package, std::string_view signature, std::string_view publicKey)
{
    // Sizes are checked before OpenSSL sees any data.
    if (signature.size() != kUpdateSignatureBytes || publicKey.size() != kUpdatePublicKeyBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest type is null and the whole text goes into
    // EVP_DigestVerify.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(package.data()),
                            package.size()) == 1;
}

} // namespace kmjpk
