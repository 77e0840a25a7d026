/*
 * Test helpers for the update code: a download window that follows a script, a folder that becomes
 * the working directory, and one signing key pair shared by the run. The window records each line
 * it is given, and `PumpMessages` can press break only while `Run` is inside `transfer.Start()`,
 * because `m_transfer` is set only for that call. `CurrentFolder` saves the old directory and
 * `KMJPK_REGISTRY` before changing them, and its destructor restores both; `SetUpdateServer`
 * writes the registry file that the variable points at.
 */
#include "UpdateTestSupport.h"

#include "PackageBuilder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kmjpk::test {
namespace {

constexpr char kRegistryName[] = "registry.ini";

struct KeyPair
{
    std::string priv, pub;
    KeyPair()
    {
        if (!updatepkg::GenerateSigningKey(priv, pub))
            throw std::runtime_error("no key pair");
    }
};

const KeyPair& Keys()
{
    // A function-local static is built on the first call; if `GenerateSigningKey` fails, the
    // exception leaves it unbuilt and the next call tries again.
    static KeyPair keys;
    return keys;
}

} // namespace

void ScriptedDownloadWindow::Run(WindowHandle owner, const std::u16string& title, DownloadTransfer& transfer)
{
    ++m_script.runs;
    m_script.owner = owner;
    m_script.title = title;
    m_transfer = &transfer;
    transfer.Start();
    m_transfer = nullptr;
}

void ScriptedDownloadWindow::PumpMessages()
{
    // At most one press per script: once `breakPresses` is above zero, later pumps return at once.
    // Only the most recent line is checked.
    if (m_script.breakAtPercent < 0 || m_script.breakPresses > 0 || m_script.lines.empty() || !m_transfer)
        return;
    if (PercentOfLine(m_script.lines.back()) >= m_script.breakAtPercent) {
        ++m_script.breakPresses;
        m_transfer->OnBreakPressed();
    }
}

int PercentOfLine(const std::u16string& line)
{
    const std::u16string prefix = u"Postęp:   ";
    // Needs the prefix, at least one digit and a trailing " %"; u"Postęp:   42 %" gives 42, and a
    // sign or space among the digits gives -1.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 3 ||
        line.substr(line.size() - 2) != u" %")
        return -1;
    int value = 0;
    for (size_t i = prefix.size(); i < line.size() - 2; ++i) {
        if (line[i] < u'0' || line[i] > u'9')
            return -1;
        value = value * 10 + (line[i] - u'0');
    }
    return value;
}

CurrentFolder::CurrentFolder()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        throw std::runtime_error("getcwd failed");
    m_previous = buf;
    if (const char* env = std::getenv("KMJPK_REGISTRY")) {
        m_hadRegistry = true;
        m_previousRegistry = env;
    }
    if (chdir(m_dir.Path().c_str()) != 0)
        throw std::runtime_error("chdir failed");
    setenv("KMJPK_REGISTRY", m_dir.File(kRegistryName).c_str(), 1);
    // The local server is reached directly, whatever proxy the machine has.
    setenv("no_proxy", "*", 1);
}

CurrentFolder::~CurrentFolder()
{
    // A destructor cannot report failure by throwing, so a directory that cannot be restored ends
    // the run.
    if (chdir(m_previous.c_str()) != 0)
        std::abort();
    if (m_hadRegistry)
        setenv("KMJPK_REGISTRY", m_previousRegistry.c_str(), 1);
    else
        unsetenv("KMJPK_REGISTRY");
}

void CurrentFolder::SetUpdateServer(const std::string& value)
{
    std::string text = "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=/srv/kalmo\n";
    if (!value.empty())
        text += "UpdateServer=" + value + "\n";
    WriteFileBytes(m_dir.File(kRegistryName), text);
}

std::map<std::string, std::string> CurrentFolder::Files() const
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        std::string name = entry.path().filename().string();
        if (name == kRegistryName)
            continue;
        // Subfolders appear as "<dir>", so a test can tell them apart from files.
        files[name] = entry.is_directory() ? std::string("<dir>") : ReadFileBytes(entry.path().string());
    }
    return files;
}

const std::string& TestPrivateKey()
{
    return Keys().priv;
}

const std::string& TestPublicKey()
{
    return Keys().pub;
}

} // namespace kmjpk::test
