// The injectable clock.
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

TEST(ClockTest, FixedClockStandsInForTheSystemClock)
{
    // The FixedClock takes year, month, day, hour, minute, second and millisecond in that order;
    // SetClock installs it, so LocalNow reads it instead of the system time.
    FixedClock fixed({2021, 2, 28, 23, 59, 58, 123});
    SetClock(&fixed);
    LocalDateTime now = LocalNow();
    EXPECT_EQ(now.year, 2021);
    EXPECT_EQ(now.month, 2);
    EXPECT_EQ(now.day, 28);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.minute, 59);
    EXPECT_EQ(now.second, 58);
    EXPECT_EQ(now.millisecond, 123);
    // Set changes the installed clock in place, and LocalNow sees the new year without a second
    // SetClock.
    fixed.Set({2030, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(LocalNow().year, 2030);
    EXPECT_EQ(&CurrentClock(), &fixed);

    // Null puts the system clock back; CurrentClock holds the address of fixed, so this must
    // happen before fixed leaves scope.
    SetClock(nullptr);
    EXPECT_NE(&CurrentClock(), &fixed);
    now = LocalNow();
    // The system clock: a plausible local date, not the fixed one.
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LT(now.millisecond, 1000);
}

} // namespace
} // namespace kmjpk
