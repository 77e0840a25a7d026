#pragma once
// The one source of "now" for the program. Generated files carry their
// creation time and periods default to today's month, so tests install a
// fixed clock instead of depending on the day they run.

#include <cstdint>

namespace kmjpk {

struct LocalDateTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock
{
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
};

// The installed clock; the system clock unless a test installed another.
const Clock& CurrentClock();
LocalDateTime LocalNow();

// Installs `clock` (not owned; nullptr restores the system clock). The caller
// keeps it alive while installed.
void SetClock(const Clock* clock);

// A clock standing still at one moment, for tests.
class FixedClock : public Clock
{
  public:
    explicit FixedClock(LocalDateTime at) : m_at(at) {}
    LocalDateTime Now() const override { return m_at; }
    void Set(LocalDateTime at) { m_at = at; }

  private:
    LocalDateTime m_at;
};

} // namespace kmjpk
