#pragma once
// The update package: the files of a new release, zlib-compressed in chunks.
//
// Layout, all integers little-endian 32-bit:
//   file count (signed; 0 or less means none)
//   per file:  name, 512 bytes of UTF-16LE, zero-terminated within the field
//              chunk count (signed; 0 or less gives an empty file)
//              per chunk: uncompressed size, compressed size, zlib stream of
//                         exactly the compressed size
//
// A package is taken whole or not at all. It is parsed and every chunk
// inflated in memory first; only a package that is intact throughout and
// names nothing but plain files of the current folder is written. The files
// go to temporary names beside their targets and are renamed into place only
// when every one of them is complete and on disk.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kmjpk {

// The longest name the 512-byte field holds with its terminator.
inline constexpr size_t kMaxPackageFileNameLength = 255;

struct PackageFile
{
    std::u16string name;
    std::string content;
};

// A name that stays in the current folder: not empty, no '/', '\\' or ':',
// no "..", no control character, not "." and not beginning with "oldver_"
// (the set-aside files a failed swap restores) or "newver_" (the temporary
// names). Anything else would let a package write elsewhere or over files
// the swap itself needs.
bool IsPlainPackageFileName(std::u16string_view name);

// Parses the whole package and inflates every chunk. False (and `files`
// empty) when any field reaches past the end, a chunk does not inflate to
// exactly its stated size, bytes follow the last file, a name is not a plain
// name or two entries share a name. A file count of 0 or less is an empty
// package, whatever follows it.
bool ParseUpdatePackage(std::string_view package, std::vector<PackageFile>& files);

// Writes the files into the current folder, in an order that leaves every
// target name holding a complete file at every moment (a power cut or a
// kill included):
//   1. each file under its temporary name (created exclusively, no link
//      followed, a leftover of that name removed first), with the mode of
//      the file it replaces (0755 for the program and libraries new to the
//      folder, 0644 for other new files), synced to disk;
//   2. with `keepOld`, each file that is replaced gets the second name
//      "oldver_<name>" (a hard link: the old file stays whole under both);
//   3. each temporary file renamed over its target (one atomic step each),
//      in the order given;
//   4. the folder synced.
// A target that is not a plain file is never replaced. On failure
// everything is undone (the old files back under their names, the new ones
// without predecessor and the temporary files removed) and false returned;
// `failedSetAside` (when given) names the file whose second name could not
// be made, and is empty for other failures. Leftovers of a killed run
// ("newver_*", "oldver_*") are removed by RemoveOldVersions at the next start.
bool WritePackageFiles(const std::vector<PackageFile>& files, bool keepOld = false,
                       std::u16string* failedSetAside = nullptr);

// For tests: called after every step of WritePackageFiles (each file
// written, set aside, renamed; the final sync) with the step's name.
void SetSwapStepHookForTests(std::function<void(const std::string& step)> hook);

// ParseUpdatePackage, then WritePackageFiles. A package with no files
// succeeds without writing anything.
bool InstallPackage(std::string_view package);

// The temporary name under which `name` is written before it is renamed.
std::u16string TemporaryPackageFileName(std::u16string_view name);

} // namespace kmjpk
