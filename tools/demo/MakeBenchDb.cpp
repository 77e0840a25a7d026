// kmjpk-make-benchdb PATH COUNT [YEAR MONTH]: a company database with COUNT
// sales and COUNT purchase documents in one month (2021-03 unless given),
// for the benchmarks. Kept when PATH was already built with the same
// arguments. Prints PATH.

#include "warehouse/WarehouseBuilder.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s PATH COUNT [YEAR MONTH]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const int year = argc == 5 ? std::atoi(argv[3]) : 2021;
    const int month = argc == 5 ? std::atoi(argv[4]) : 3;
    const auto start = std::chrono::steady_clock::now();
    const std::string error = kmjpk::warehouse::CreateBenchCompanyDb(argv[1], count, year, month);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%s: ready in %.1f s\n", argv[0], seconds);
    std::printf("%s\n", argv[1]);
    return 0;
}
