#pragma once
// Company databases for the schema tests and a script dialog that a test
// drives: it records every line the runner shows, can press "Przerwij" at a
// chosen moment and records the statement error dialog.

#include "schema/ScriptWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace kmjpk::test {

// The script dialog double. Installed as the host while it lives.
class RecordingScriptHost : public ScriptDialogHost, public ScriptWindow
{
  public:
    RecordingScriptHost();
    ~RecordingScriptHost() override;

    int Run(WindowHandle owner, bool& stopRequested, const std::function<void(ScriptWindow&)>& body) override;

    WindowHandle Handle() override { return this; }
    void SetLine(int controlId, const std::u16string& text) override;
    void DisableStop() override { ++m_stopDisabled; }
    void PumpMessages() override;
    void ShowStatementError(const std::u16string& statement) override
    {
        m_statementErrors.push_back(statement);
    }

    // Presses the stop button during the first pump after the count line
    // showed `countLine` while the version line shows `versionLine`.
    void PressStopAt(const std::u16string& versionLine, const std::u16string& countLine);
    // Called at every pump, after a pending stop was pressed.
    std::function<void()> onPump;
    // Called for every line shown (after it is recorded).
    std::function<void(int controlId, const std::u16string& text)> onLine;

    int runs = 0;
    WindowHandle lastOwner = nullptr;
    std::vector<std::pair<int, std::u16string>> lines;
    std::vector<std::u16string> statementErrors() const { return m_statementErrors; }
    int stopDisabled() const { return m_stopDisabled; }
    std::vector<std::u16string> LinesOf(int controlId) const;

  private:
    bool* m_stop = nullptr;
    bool m_stopArmed = false;
    bool m_stopDue = false;
    std::u16string m_stopVersion;
    std::u16string m_stopCount;
    std::u16string m_versionLine;
    int m_stopDisabled = 0;
    std::vector<std::u16string> m_statementErrors;
};

// Loads the client library; false when it cannot.
bool LoadClient();

// Creates a company database at `path` with its own tables at `version`
// (0: no JPK_DANE, 10..15) and, when `exclusive` is not 0, the marker set.
// "" or the error.
std::string MakeCompanyDb(const std::string& path, int version, int exclusive = 0);

// Opens `path` as the company database of Globals() (path and connection),
// as the system account. False when it cannot.
bool OpenCompany(const std::string& path);
// Closes the company database of Globals() if open, and forgets the path.
void CloseCompany();

// "Version|Exclusive" of JPK_DANE read with isql-fb ("" when not readable,
// "<null>" for NULL).
std::string StoredVersion(const std::string& path);

// The metadata of the program's own objects, one line each, sorted: tables
// with their columns (type, length, scale, nullability), triggers with their
// source, indices with their columns, named constraints, generators,
// exceptions with their messages.
std::vector<std::string> OwnMetadata(const std::string& path);

// Number of records of JPK_DANE.
std::string ConfigRecordCount(const std::string& path);

} // namespace kmjpk::test
