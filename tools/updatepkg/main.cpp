// kmjpk-updatepkg: builds and signs the files an update server publishes.
//
//   kmjpk-updatepkg keygen KEYFILE
//       makes a key pair, writes the private key (hex) into KEYFILE, readable
//       by its owner only (also when KEYFILE existed), and prints the public
//       key: the value of the build setting KMJPK_UPDATE_PUBLIC_KEY.
//   kmjpk-updatepkg pubkey KEYFILE
//       prints the public key of KEYFILE.
//   kmjpk-updatepkg build --key KEYFILE --out DIR --date DD-MM-YYYY FILE...
//       writes DIR/kmjpk_new.bin with the FILEs (under their plain names, at
//       most 255 characters; one of them must be the program, "kmjpk"),
//       DIR/kmjpk_new.bin.sig, the signature of the package together with
//       the release date, and DIR/version.txt announcing that date. These
//       three go into the folder "vorere" of the update server.
#include "PackageBuilder.h"

#include "platform/CodePage.h"
#include "update/OnlineUpdate.h"
#include "update/PackageSignature.h"
#include "update/ReleaseDate.h"
#include "update/UpdatePackage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace kmjpk;
using namespace kmjpk::updatepkg;

namespace {

int Usage()
{
    std::cerr << "usage: kmjpk-updatepkg keygen KEYFILE\n"
                 "       kmjpk-updatepkg pubkey KEYFILE\n"
                 "       kmjpk-updatepkg build --key KEYFILE --out DIR --date DD-MM-YYYY FILE...\n";
    return 2;
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The private key: the file made or cut to nothing and set to owner-only
// before the key is written, whatever it was before; never through a link.
bool WritePrivateKey(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

bool LoadKey(const std::string& path, std::string& key)
{
    std::string text;
    if (!ReadFile(path, text))
        return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return DecodeHex(text, key) && key.size() == 32;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    if (command == "keygen" && argc == 3) {
        std::string priv, pub;
        if (!GenerateSigningKey(priv, pub)) {
            std::cerr << "kmjpk-updatepkg: cannot make a key pair\n";
            return 1;
        }
        if (!WritePrivateKey(argv[2], ToHex(priv) + "\n")) {
            std::cerr << "kmjpk-updatepkg: cannot write " << argv[2] << "\n";
            return 1;
        }
        std::cout << ToHex(pub) << "\n";
        return 0;
    }
    if (command == "pubkey" && argc == 3) {
        std::string priv, pub;
        if (!LoadKey(argv[2], priv) || !PublicKeyOf(priv, pub)) {
            std::cerr << "kmjpk-updatepkg: " << argv[2] << " holds no private key\n";
            return 1;
        }
        std::cout << ToHex(pub) << "\n";
        return 0;
    }
    if (command != "build")
        return Usage();
    std::string keyFile, outDir, date;
    std::vector<std::string> inputs;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--key" || arg == "--out" || arg == "--date") && i + 1 < argc) {
            (arg == "--key" ? keyFile : arg == "--out" ? outDir : date) = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            inputs.push_back(arg);
        }
    }
    if (keyFile.empty() || outDir.empty() || date.empty() || inputs.empty())
        return Usage();
    std::string priv;
    if (!LoadKey(keyFile, priv)) {
        std::cerr << "kmjpk-updatepkg: " << keyFile << " holds no private key\n";
        return 1;
    }
    ReleaseDate released;
    if (!ParseReleaseDate(Utf8ToUtf16(date), released)) {
        std::cerr << "kmjpk-updatepkg: " << date << " is not a release date\n";
        return 1;
    }
    std::vector<PackageEntry> entries;
    for (const auto& input : inputs) {
        PackageEntry entry;
        entry.name = Utf8ToUtf16(std::filesystem::path(input).filename().string());
        if (!ReadFile(input, entry.content)) {
            std::cerr << "kmjpk-updatepkg: cannot read " << input << "\n";
            return 1;
        }
        if (!IsPlainPackageFileName(entry.name)) {
            std::cerr << "kmjpk-updatepkg: " << input << ": the program refuses this file name\n";
            return 1;
        }
        if (entry.name.size() > kMaxPackageFileNameLength) {
            std::cerr << "kmjpk-updatepkg: " << input << ": the package holds names of at most "
                      << kMaxPackageFileNameLength << " characters\n";
            return 1;
        }
        entries.push_back(std::move(entry));
    }
    // The program installs only a package that carries the program itself.
    if (std::none_of(entries.begin(), entries.end(),
                     [](const PackageEntry& e) { return e.name == Utf8ToUtf16(kProgramFile); })) {
        std::cerr << "kmjpk-updatepkg: the package must carry the program file " << kProgramFile << "\n";
        return 1;
    }
    std::string package = BuildUpdatePackage(entries);
    std::string signature;
    if (package.empty() || !SignPackage(ReleaseSignedText(released, package), priv, signature)) {
        std::cerr << "kmjpk-updatepkg: cannot sign the package\n";
        return 1;
    }
    std::filesystem::path dir(outDir);
    bool ok = WriteFile((dir / "kmjpk_new.bin").string(), package) &&
              WriteFile((dir / "kmjpk_new.bin.sig").string(), signature) &&
              WriteFile((dir / "version.txt").string(), date + "\r\n");
    if (!ok) {
        std::cerr << "kmjpk-updatepkg: cannot write into " << outDir << "\n";
        return 1;
    }
    return 0;
}
