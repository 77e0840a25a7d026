// The swap of the online update in a process of its own, for the crash
// test: in the folder given, puts a new program, engine and text file in
// place and kills itself (SIGKILL) right after step `k` of the swap.
//
//   update_swap_child <folder> <k>        (k 0: no kill)
//
// Exit 0 after a complete swap, 1 when it failed, 2 on wrong use.

#include "base/UserInterface.h"
#include "update/OnlineUpdate.h"
#include "update/UpdatePackage.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace kmjpk;
    if (argc != 3 || ::chdir(argv[1]) != 0)
        return 2;
    StderrInterface ui(true);
    SetUserInterface(&ui);
    const int kill = std::atoi(argv[2]);
    int step = 0;
    SetSwapStepHookForTests([&](const std::string&) {
        if (++step == kill)
            std::raise(SIGKILL);
    });
    SwapProgramFiles(
        nullptr,
        {{u"kmjpk", "#!/bin/sh\necho new\n"}, {u"libtabulo.so", "new engine"}, {u"czytaj.txt", "nowe"}});
    return ::access("oldver_kmjpk", F_OK) == 0 ? 0 : 1;
}
