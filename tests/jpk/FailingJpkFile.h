#pragma once
// A JpkFile whose device accepts only so many bytes: the write that crosses
// the limit is short and every later write fails, like a full disk.

#include "jpk/JpkFile.h"

#include <cstdint>

namespace kmjpk::test {

class FailingJpkFile : public JpkFile
{
  public:
    explicit FailingJpkFile(int64_t limit) : m_limit(limit) {}

  protected:
    int64_t RawWrite(const void* data, uint32_t count) override
    {
        if (m_written >= m_limit)
            return -1;
        const int64_t room = m_limit - m_written;
        const uint32_t n = room < count ? static_cast<uint32_t>(room) : count;
        const int64_t done = JpkFile::RawWrite(data, n);
        if (done > 0)
            m_written += done;
        return done;
    }

  private:
    int64_t m_limit;
    int64_t m_written = 0;
};

} // namespace kmjpk::test
