#pragma once
// kmjpk-cli ksef import|list|set: KSeF numbers of the company's invoices
// without the window, on the same KSeF layer as the window's dialog.
//
//   kmjpk-cli ksef import FILE|FOLDER... --company NAME --user ID
//   kmjpk-cli ksef list --company NAME --user ID --year YYYY --month M [--missing]
//   kmjpk-cli ksef set --company NAME --user ID --document "FS 12/2026"
//             (--number N | --marker OFF|BFK|DI | --clear)
//
// The batch tool's dispatch hands the whole command line over when its
// command word is "ksef"; the options of these commands are parsed here.

namespace kmjpk {

// True when the command word (the first argument that is not an option or
// the value of --registry) is "ksef".
bool IsKsefCommand(int argc, char** argv);
// Runs "ksef ..."; exit codes as the rest of the tool.
int RunKsefCli(int argc, char** argv);

} // namespace kmjpk
