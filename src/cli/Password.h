#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace kmjpk {

// A password file larger than this is refused unread.
inline constexpr size_t kMaxPasswordFileBytes = 4096;

// The operator's password for the batch tool: $KMJPK_PASSWORD, else the
// first line of `passwordFile` when given (a file of at most 4 KB), else asked on the terminal with
// echo off. Never taken from the command line. nullopt when none could be
// had (`error` says why).
std::optional<std::string> ObtainPassword(const std::string& passwordFile, std::string& error);

// Puts the terminal's echo back when the password prompt has turned it off.
// Async-signal-safe: the tool's stop signals call it.
void RestoreTerminalEcho();

} // namespace kmjpk
