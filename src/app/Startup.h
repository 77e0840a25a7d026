#pragma once
// The life of the window program in one fixed order: settings, program
// name, single instance, lock file and clean-up, report engine, registry,
// Firebird client, company list, main window; and the reverse at the end.
// Any failure before the main window undoes what was done and ends the
// program (with exit code 0, as every path does).
//
// All file names are relative and resolve against the current directory,
// which the program never changes.

#include <functional>
#include <string>

namespace kmjpk {

struct StartupOptions
{
    // The running program's file; its name must be "kmjpk".
    std::string programPath;
    // The registry file with the installation paths.
    std::string registryPath;
    // The file standing in for the system-wide mutex "KMJPKMutex".
    std::string mutexPath;
};

// The defaults: the registry file of RegistryFile::DefaultPath() and the
// mutex file in the user's runtime (or temporary) folder.
StartupOptions DefaultStartupOptions(const std::string& programPath);

// The report engine's part in start-up and shutdown, plugged in by its
// binding. Without a loader the program runs without an engine.
struct ReportEngineSteps
{
    std::function<bool()> load;   // false ends start-up (after its own message)
    std::function<void()> setUp;  // after the company list
    std::function<void()> exit;   // right after the main window
    std::function<void()> unload; // last of the libraries
};
void SetReportEngineSteps(ReportEngineSteps steps);

// Start-up, the main window and shutdown. Always 0.
int RunProgram(const StartupOptions& options);

// The pieces, in the order start-up uses them.

// The file name part of `programPath` (after the last '/' or '\') equals
// "kmjpk" with letters compared in upper case.
bool ProgramNameAllowed(const std::string& programPath);

// The single-instance guard: one lock file that every running instance
// holds shared. Create reports in `alreadyExists` whether another instance
// held it at that moment; the test and the holding are one lock.
class InstanceMutex
{
  public:
    InstanceMutex();
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;

    bool Create(const std::string& path, bool& alreadyExists);
    void Close();
    bool IsOpen() const;

  private:
    struct File;
    File* m_file;
};

// "m_enter.lck": opened without sharing it proves no other instance runs
// from this folder; then the temporary files go.
bool ProbeLockFile();
// This instance's handle on "m_enter.lck", shared unless `exclusive`.
bool OpenLockFile(bool exclusive);
void CloseLockFile();
bool LockFileOpen();
// Every "*.mwp", then every "tmp_*.sfm".
void RemoveTemporaryFiles();
// (RemoveOldVersions, which deletes what the online update set aside, is
// the update layer's.)
// The 2048-byte settings into "kmjpk.cfg", through a temporary file renamed
// over it, so a crash never leaves a damaged file; failures are silent.
bool SaveConfig();

} // namespace kmjpk
