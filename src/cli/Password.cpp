#include "cli/Password.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <termios.h>
#include <unistd.h>

namespace kmjpk {
namespace {

std::optional<std::string> AskOnTerminal(std::string& error)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = "brak hasła: ustaw KMJPK_PASSWORD albo podaj --password-file";
        return std::nullopt;
    }
    const char prompt[] = "Hasło: ";
    (void)!::write(fd, prompt, sizeof(prompt) - 1);
    termios old{};
    const bool haveTermios = tcgetattr(fd, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    if (haveTermios)
        tcsetattr(fd, TCSAFLUSH, &old);
    (void)!::write(fd, "\n", 1);
    ::close(fd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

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
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    return AskOnTerminal(error);
}

} // namespace kmjpk
