/*
 * Builds the fixture company database once per test program and gives every caller its path. The
 * first call creates the company tables and runs the fixture month's script in a temporary folder
 * that is never freed.
 */
#include "reports/ReportFixture.h"

#include "support/TempDir.h"
#include "warehouse/FixtureMonth.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

namespace kmjpk::test {

namespace wh = kmjpk::warehouse;

std::string ReportFixtureDatabase()
{
    static std::string path;
    static TempDir* dir = nullptr;
    if (path.empty()) {
        dir = new TempDir; // lives for the whole test program
        const std::string p = dir->File("firma.fdb");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        options.jpkDane = wh::FixtureMonthJpkDane();
        EXPECT_EQ(wh::CreateCompanyDb(p, options), "");
        EXPECT_EQ(wh::FixtureMonthScript().Run(p), "");
        path = p;
    }
    return path;
}

} // namespace kmjpk::test
