#include "cli/Password.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <termios.h>
#include <unistd.h>

namespace kmjpk {
namespace {

// The terminal while its echo is off, for RestoreTerminalEcho: a signal
// that stops the tool at the password prompt must not leave the operator's
// terminal silent.
std::atomic<int> g_quietTerminal{-1};
termios g_echoingTerminal{};

std::optional<std::string> AskOnTerminal(std::string& error)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = "brak hasła: ustaw KMJPK_PASSWORD albo podaj --password-file";
        return std::nullopt;
    }
    termios old{};
    const bool haveTermios = tcgetattr(fd, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        g_echoingTerminal = old;
        g_quietTerminal.store(fd);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    // The prompt comes only once echo is off: what is typed the moment it
    // shows must not appear on the screen.
    const char prompt[] = "Hasło: ";
    (void)!::write(fd, prompt, sizeof(prompt) - 1);
    std::string line;
    char c;
    while (line.size() < kMaxPasswordFileBytes && ::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    if (haveTermios) {
        tcsetattr(fd, TCSAFLUSH, &old);
        g_quietTerminal.store(-1);
    }
    (void)!::write(fd, "\n", 1);
    ::close(fd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

void RestoreTerminalEcho()
{
    const int fd = g_quietTerminal.load();
    if (fd >= 0)
        tcsetattr(fd, TCSANOW, &g_echoingTerminal);
}

std::optional<std::string> ObtainPassword(const std::string& passwordFile, std::string& error)
{
    if (const char* env = std::getenv("KMJPK_PASSWORD"))
        return std::string(env);
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile, std::ios::binary);
        if (!in) {
            error = "nie można odczytać pliku z hasłem: " + passwordFile;
            return std::nullopt;
        }
        // One byte past the limit tells a password file from a device or a
        // wrong file (/dev/zero, a database) without reading it all.
        std::string bytes(kMaxPasswordFileBytes + 1, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (in.bad()) {
            error = "nie można odczytać pliku z hasłem: " + passwordFile;
            return std::nullopt;
        }
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxPasswordFileBytes) {
            error = "plik z hasłem jest większy niż 4 KB: " + passwordFile;
            return std::nullopt;
        }
        std::string line = bytes.substr(0, bytes.find('\n'));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    return AskOnTerminal(error);
}

} // namespace kmjpk
