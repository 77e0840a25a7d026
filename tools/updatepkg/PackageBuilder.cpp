/*
 * Builds the byte layout of an update package and the Ed25519 keys and signatures that go with it.
 * BuildUpdatePackage writes a file count, then for each file a 512-byte UTF-16LE name field, a
 * chunk count and each chunk as its raw size, its packed size and its zlib data; every integer is
 * a little-endian u32. Keys are 32-byte seeds turned into OpenSSL EVP keys by PrivateKey, which
 * PublicKeyOf and SignPackage share, and GenerateSigningKey derives its public key through
 * PublicKeyOf. ToHex renders keys and signatures as lowercase text.
 */
#include "PackageBuilder.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace kmjpk::updatepkg {
namespace {

void PutU32(std::string& out, uint32_t v)
{
    // Lowest byte first, so 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Compress(std::string_view data)
{
    // compressBound is the worst case for this input size; compress2 lowers `size` to the bytes it
    // really used, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPtr PrivateKey(const std::string& seed)
{
    // Only a 32-byte seed becomes a key; any other length yields a null key, which every caller
    // turns into a false result.
    return KeyPtr(seed.size() == 32 ? EVP_PKEY_new_raw_private_key(
                                          EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(seed.data()), seed.size())
                                    : nullptr,
                  &EVP_PKEY_free);
}

} // namespace

std::string BuildUpdatePackage(const std::vector<PackageEntry>& files, size_t chunkSize)
{
    // A zero chunk size would divide by zero in the chunk count below, so it is raised to one byte
    // per chunk.
    if (chunkSize == 0)
        chunkSize = 1;
    std::string out;
    PutU32(out, static_cast<uint32_t>(files.size()));
    for (const auto& file : files) {
        // The 512-byte field holds 256 units, so a 256-unit name would leave no zero unit to end
        // it.
        if (file.name.size() > kMaxNameLength)
            return {}; // cut, it would name another file
        // Bytes after the name stay zero and end it; each UTF-16 unit goes low byte first.
        std::string name(512, '\0');
        for (size_t i = 0; i < file.name.size(); ++i) {
            name[2 * i] = static_cast<char>(file.name[i] & 0xFF);
            name[2 * i + 1] = static_cast<char>(file.name[i] >> 8);
        }
        out += name;
        // Ceiling division: 600000 bytes with the default 262144 gives 3 chunks of 262144, 262144
        // and 75712 bytes. Empty content gives 0 and the loop below never runs.
        size_t chunks = (file.content.size() + chunkSize - 1) / chunkSize;
        PutU32(out, static_cast<uint32_t>(chunks));
        for (size_t pos = 0; pos < file.content.size(); pos += chunkSize) {
            std::string_view piece = std::string_view(file.content).substr(pos, chunkSize);
            std::string packed = Compress(piece);
            PutU32(out, static_cast<uint32_t>(piece.size()));
            PutU32(out, static_cast<uint32_t>(packed.size()));
            out += packed;
        }
    }
    return out;
}

bool GenerateSigningKey(std::string& privateKey, std::string& publicKey)
{
    privateKey.assign(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(privateKey.data()), 32) != 1)
        return false;
    return PublicKeyOf(privateKey, publicKey);
}

bool PublicKeyOf(const std::string& privateKey, std::string& publicKey)
{
    KeyPtr key = PrivateKey(privateKey);
    if (!key)
        return false;
    // `size` goes in as the buffer capacity and comes back as the bytes written; anything but 32
    // counts as failure.
    size_t size = 32;
    publicKey.assign(32, '\0');
    return EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                       &size) == 1 &&
           size == 32;
}

bool SignPackage(std::string_view package, const std::string& privateKey, std::string& signature)
{
    KeyPtr key = PrivateKey(privateKey);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the whole message itself, so no digest is named here.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    size_t size = 64;
    signature.assign(64, '\0');
    return EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                          reinterpret_cast<const unsigned char*>(package.data()), package.size()) == 1 &&
           size == 64;
}

std::string ToHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first: byte 0xA7 becomes "a7".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace kmjpk::updatepkg
