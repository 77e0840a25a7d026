#pragma once
#include <optional>
#include <string>

namespace kmjpk {

// The operator's password for the batch tool: $KMJPK_PASSWORD, else the
// first line of `passwordFile` when given, else asked on the terminal with
// echo off. Never taken from the command line. nullopt when none could be
// had (`error` says why).
std::optional<std::string> ObtainPassword(const std::string& passwordFile, std::string& error);

} // namespace kmjpk
