#pragma once
// Fills in the environment every test relies on (source and build folders,
// the schemas folder, the offscreen platform, a fixed locale) when the test
// runner did not set it, so a test binary runs the same from CTest and by
// hand.

namespace kmjpk::test {

void PrepareTestEnvironment();

} // namespace kmjpk::test
