// The upgrade in a process of its own, for the crash test: opens the company
// database given, answers Yes to every question and kills itself (SIGKILL)
// once `count` statements of the script to `version` have been committed.
//
//   schema_upgrade_child <database> <version x10> <count>     (count 0: no kill)
//
// Exit 0 when the check accepted the database, 1 when it refused, 2 on wrong use.

#include "base/Text.h"
#include "db/ClientLibrary.h"
#include "platform/CodePage.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using namespace kmjpk;

class KillingWindow : public ScriptDialogHost, public ScriptWindow
{
  public:
    KillingWindow(int version, int count)
        : m_versionLine(FormatText(u"Aktulna wersja: %d.%d", (version - 1) / 10, (version - 1) % 10)),
          m_countLine(FormatText(u"Liczba wykonanych poleceń SQL:  %d", count)), m_kill(count > 0)
    {
    }
    int Run(WindowHandle, bool&, const std::function<void(ScriptWindow&)>& body) override
    {
        body(*this);
        return 2;
    }
    WindowHandle Handle() override { return this; }
    void SetLine(int controlId, const std::u16string& text) override
    {
        if (controlId == kScriptVersionLine)
            m_current = text;
        if (m_kill && controlId == kScriptCountLine && m_current == m_versionLine && text == m_countLine)
            std::raise(SIGKILL);
    }
    void DisableStop() override {}
    void PumpMessages() override {}
    void ShowStatementError(const std::u16string&) override {}

  private:
    std::u16string m_versionLine, m_countLine, m_current;
    bool m_kill;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    if (!LoadClientLibrary(u""))
        return 2;
    StderrInterface ui(true);
    SetUserInterface(&ui);
    KillingWindow window(std::atoi(argv[2]), std::atoi(argv[3]));
    SetScriptDialogHost(&window);
    AppGlobals& g = Globals();
    g.companyDbPath = Utf8ToUtf16(argv[1]);
    DbConnection db = 0;
    if (!DbConnect(db, g.systemUser.c_str(), g.companyDbPath.c_str(), g.systemPassword.c_str()))
        return 2;
    g.companyDb = static_cast<int>(db);
    const bool accepted = CheckSchemaVersion(nullptr);
    if (g.companyDb != 0) {
        DbConnection open = static_cast<DbConnection>(g.companyDb);
        DbDisconnect(open);
    }
    return accepted ? 0 : 1;
}
