// LoadResourceData on resources compiled into this test program.
#include "base/ResourceData.h"

#include <gtest/gtest.h>

#include <string>

namespace kmjpk {
namespace {

// Loading replaces the buffer's earlier text and its element size, so the two-byte buffer ends
// with element size 1 and exactly the 12 resource bytes. The comparison uses an explicit length,
// because the expected bytes contain a zero byte.
TEST(ResourceDataTest, CopiesTheBytesExactly)
{
    WideBuffer b(2);
    ASSERT_TRUE(AppendText(u"old content", b, true));
    ASSERT_TRUE(LoadResourceData(b, "TEST_RCDATA"));
    EXPECT_EQ(b.ElementSize(), 1);
    ASSERT_EQ(b.Count(), 12);
    const std::string expected("KMJPK\0\x01\xff\r\n\xc5\xbc", 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), b.Size()), expected);
}

// An empty resource counts as success, and the buffer is left with no storage at all.
TEST(ResourceDataTest, EmptyResourceSucceedsWithAnEmptyBuffer)
{
    WideBuffer b(1);
    ASSERT_TRUE(b.Append("xyz", 3));
    ASSERT_TRUE(LoadResourceData(b, "EMPTY_RCDATA"));
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Data(), nullptr);
}

// An unknown name, and the empty name, both fail, and the buffer's earlier bytes are dropped even
// on failure.
TEST(ResourceDataTest, MissingResourceFailsWithTheBufferEmptied)
{
    WideBuffer b(1);
    ASSERT_TRUE(b.Append("xyz", 3));
    EXPECT_FALSE(LoadResourceData(b, "NO_SUCH_RESOURCE"));
    EXPECT_EQ(b.Count(), 0);
    EXPECT_FALSE(LoadResourceData(b, ""));
}

} // namespace
} // namespace kmjpk
