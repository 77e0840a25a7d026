#pragma once
// Shared pieces of the update tests: a download window that follows a
// script instead of a person, a temporary folder used as the current
// directory, a registry file pointing the update at a local server, and a
// signing key pair made for the test run.

#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "update/DownloadWindow.h"

#include <map>
#include <string>
#include <vector>

namespace kmjpk::test {

// What a scripted download window saw and does.
struct DownloadScript
{
    // Presses "Przerwij" during the first pump after a line showing at
    // least this percentage (-1: never).
    int breakAtPercent = -1;
    std::vector<std::u16string> lines;
    std::u16string title;
    WindowHandle owner = nullptr;
    int runs = 0;
    int closes = 0;
    int breakPresses = 0;
    // The handle the window gives out (for owners of boxes raised in it).
    WindowHandle handle = reinterpret_cast<WindowHandle>(0xB4EA);
};

class ScriptedDownloadWindow : public DownloadWindow
{
  public:
    explicit ScriptedDownloadWindow(DownloadScript& script) : m_script(script) {}
    void Run(WindowHandle owner, const std::u16string& title, DownloadTransfer& transfer) override;
    WindowHandle Handle() const override { return m_script.handle; }
    void SetLine(const std::u16string& text) override { m_script.lines.push_back(text); }
    void PumpMessages() override;
    void Close() override { ++m_script.closes; }

  private:
    DownloadScript& m_script;
    DownloadTransfer* m_transfer = nullptr;
};

// The percentage of a line "Postęp:   %d %"; -1 for another text.
int PercentOfLine(const std::u16string& line);

// Makes a temporary folder the current directory for its lifetime and
// points KMJPK_REGISTRY at a registry file inside it.
class CurrentFolder
{
  public:
    CurrentFolder();
    ~CurrentFolder();
    const std::string& Path() const { return m_dir.Path(); }
    // Writes the registry file with UpdateServer set to `value` (no value
    // when empty).
    void SetUpdateServer(const std::string& value);
    // Names and contents of the files in the folder (the registry file
    // left out).
    std::map<std::string, std::string> Files() const;

  private:
    TempDir m_dir;
    std::string m_previous;
    std::string m_previousRegistry;
    bool m_hadRegistry = false;
};

// One key pair for the whole run.
const std::string& TestPrivateKey();
const std::string& TestPublicKey();

} // namespace kmjpk::test
