#pragma once
// Online update: asks the update server whether a newer release exists,
// downloads it with a progress window, checks it, and swaps the program
// files in the current folder. The program does not restart itself; the
// next start removes the set-aside files (RemoveOldVersions).
//
// Wiring in the main window (both run on the window's thread and return
// when everything, message boxes included, is over):
//
//   button "Pobierz nową wersję" (control 203):   RunVersionCommand(mainWindow);
//   F11 in the main window:                       AskAndRunVersionCommand(mainWindow);
//
// With the Qt dialog, call ui/BreakDialog.h's DownloadNewVersion or
// AskAndDownloadNewVersion instead: they install the "BREAK_DLG" window and
// then do the same.
//
// The update server is the registry value "UpdateServer" ("host" or
// "host:port") under "Software\KALMO-Soft\KALMO-System MG", else the
// maker's host on port 80.

#include "base/UserInterface.h"
#include "update/ReleaseDate.h"
#include "update/UpdatePackage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kmjpk {

class HttpConnection;

// This release.
inline constexpr char16_t kReleaseDateText[] = u"28-12-2020";
inline constexpr char16_t kUpdateFolder[] = u"vorere";
inline constexpr char16_t kVersionFilePath[] = u"/vorere/version.txt";
inline constexpr char16_t kPackagePath[] = u"/vorere/kmjpk_new.bin";
inline constexpr char16_t kPackageSignaturePath[] = u"/vorere/kmjpk_new.bin.sig";
inline constexpr char16_t kDefaultUpdateHost[] = u"www.kalmo-soft.pl";
inline constexpr int kDefaultUpdatePort = 80;
inline constexpr char16_t kUpdateServerValue[] = u"UpdateServer";
// What a fetch may bring: the version file and the signature are small; a
// package is read up to its announced size, which may not pass the ceiling.
inline constexpr uint64_t kMaxVersionFileBytes = 64 * 1024;
inline constexpr uint64_t kMaxSignatureFileBytes = 4 * 1024;
inline constexpr uint64_t kMaxPackageBytes = 256 * 1024 * 1024;

// The program files the swap replaces, and their set-aside names.
inline constexpr char kProgramFile[] = "kmjpk";
inline constexpr char16_t kProgramFileName[] = u"kmjpk";
inline constexpr char kOldProgramFile[] = "oldver_kmjpk";
inline constexpr char kEngineFile[] = "libtabulo.so";
inline constexpr char kOldEngineFile[] = "oldver_libtabulo.so";

// The button: when "oldver_kmjpk" exists a new release is waiting for the
// restart and only "Nowa wersja została już pobrana ..." is shown;
// otherwise CheckForUpdate.
void RunVersionCommand(WindowHandle owner);
// F11: asks "Sprawdzić, czy istnieje nowsza wersja programu ? ..." and on
// Yes does what the button does.
void AskAndRunVersionCommand(WindowHandle owner);

// The whole check, download, verification and swap. Every outcome is a
// message box owned by `owner`.
void CheckForUpdate(WindowHandle owner);

// GET `path` into `buffer`, at most `maxBytes`. With progress the transfer
// runs inside the "BREAK_DLG" window and can be broken off; then, when the
// size is not known, beyond `maxBytes` or the body runs past it, the buffer
// comes back empty with success (after a message for the last two). Without
// progress false (with its message) when the body grows past `maxBytes`.
// False (with its message) when the request could not be made or the body
// could not be read.
bool HttpGetToBuffer(HttpConnection& connection, const std::u16string& path, WindowHandle owner,
                     std::string& buffer, bool withProgress, uint64_t maxBytes = kMaxPackageBytes);

// Deletes the leftovers of swaps in the current folder: every "newver_*"
// (temporary files of a swap that was killed), then the program and library
// files set aside as "oldver_*" (names without an extension, then "*.so"
// and "*.so.*"); failures are ignored. Called at start-up.
void RemoveOldVersions();

// Puts the files of a checked package into the current folder (which must
// hold the program and the engine): WritePackageFiles with the replaced
// program and libraries kept as "oldver_*", the program renamed in last.
// Shows the outcome (restart, or why nothing changed).
void SwapProgramFiles(WindowHandle owner, std::vector<PackageFile> files);

// The update server from the registry file, or the default.
void UpdateServerAddress(std::string& host, int& port);

// For tests: the built-in release date as text (empty restores it).
void SetReleaseDateTextForTests(std::u16string text);

} // namespace kmjpk
