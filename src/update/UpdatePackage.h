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
// when every one of them is complete.

#include <string>
#include <string_view>
#include <vector>

namespace kmjpk {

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

// Writes the files into the current folder: each one to a temporary name
// beside its target (opened through JpkFile, kind 1, no sharing), and when
// all are complete renames them into place. On failure the temporary files
// are deleted and no target has been touched, unless a rename into place
// failed part way (then those already renamed stay).
bool WritePackageFiles(const std::vector<PackageFile>& files);

// ParseUpdatePackage, then WritePackageFiles. A package with no files
// succeeds without writing anything.
bool InstallPackage(std::string_view package);

// The temporary name under which `name` is written before it is renamed.
std::u16string TemporaryPackageFileName(std::u16string_view name);

} // namespace kmjpk
