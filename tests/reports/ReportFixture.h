#pragma once
// The fixture month of the JPK command tests (March 2021), whose JPK files
// are the references in tests/data/jpk, as one company database built once
// per test program.

#include <string>

namespace kmjpk::test {

// The path of the database; built on first use in a temporary folder that
// lives as long as the program.
std::string ReportFixtureDatabase();

} // namespace kmjpk::test
