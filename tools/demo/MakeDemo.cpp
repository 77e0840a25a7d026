// kmjpk-make-demo DIR [YEAR]: writes the demo installation into DIR (see
// tools/make_demo.sh). Leaves an existing installation alone.

#include "warehouse/WarehouseBuilder.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DIR [YEAR]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int year = argc == 3 ? std::atoi(argv[2]) : 2021;
    // The default 2021 always passes this range, so argv[2] in the message is read only when a
    // year was given; atoi turns a non-number into 0, which fails here.
    if (year < 2000 || year > 2100) {
        std::fprintf(stderr, "%s: bad year %s\n", argv[0], argv[2]);
        return 2;
    }
    const std::filesystem::path firmy = std::filesystem::path(folder) / "dane" / "firmy.fdb";
    // An existing dane/firmy.fdb counts as a finished installation: nothing is rebuilt, and the
    // run still succeeds and prints the registry path below.
    if (std::filesystem::exists(firmy)) {
        std::fprintf(stderr, "%s: %s exists, nothing done\n", argv[0], firmy.string().c_str());
    } else if (const std::string error = kmjpk::warehouse::CreateDemoInstallation(folder, year);
               !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::printf("%s\n",
                std::filesystem::absolute(std::filesystem::path(folder) / "registry.ini").string().c_str());
    return 0;
}
