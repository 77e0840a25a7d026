// WideBuffer: exact sizes, zero-filled growth, insertion and removal, copies
// and the allocation failure messages.
#include "base/WideBuffer.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// Turns the buffer's Text() into a std::string, so failures print readable content.
std::string Content(const WideBuffer& b)
{
    return U8(std::u16string(b.Text()));
}

// Builds a buffer of two-byte elements holding the text without a terminator. EXPECT is used here
// because ASSERT cannot be used in a function that returns a value.
WideBuffer TextBuffer(const char16_t* text)
{
    WideBuffer b(2);
    EXPECT_TRUE(AppendText(text, b, false));
    return b;
}

// Refuses every allocation while alive.
struct RefuseAllocations
{
    // The hook answers true for every size, so every allocation is refused. The destructor clears
    // the hook, so allocation comes back even when a check inside the scope fails.
    RefuseAllocations()
    {
        SetAllocationFailureHook([](size_t) { return true; });
    }
    ~RefuseAllocations() { SetAllocationFailureHook(nullptr); }
};

// Count is in elements and Size is in bytes, so 3 units are 6 bytes. Appending "abc" with its
// terminator adds 4 elements, which gives 7 elements and 14 bytes. A null text fails and changes
// nothing.
TEST(WideBufferTest, AppendTextCountsUnitsAndOptionallyTheTerminator)
{
    WideBuffer b(2);
    ASSERT_TRUE(AppendText(u"abc", b, false));
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.Size(), 6u);
    ASSERT_TRUE(AppendText(u"abc", b, true));
    EXPECT_EQ(b.Count(), 7);
    EXPECT_EQ(b.Size(), 14u);
    EXPECT_EQ(*b.AtAs<char16_t>(6), u'\0');
    EXPECT_EQ(std::u16string(b.AtAs<char16_t>(0)), u"abcabc"); // terminated: readable as a C string
    EXPECT_FALSE(AppendText(static_cast<const char16_t*>(nullptr), b, false));
    EXPECT_EQ(b.Count(), 7);
}

// Elements here are whole records of sizeof(Row) bytes, and At past the last record gives null.
TEST(WideBufferTest, SizeIsCountTimesElementSizeForRecords)
{
    struct Row
    {
        char16_t code[64];
    };
    WideBuffer rows(sizeof(Row));
    Row r{};
    r.code[0] = u'G';
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(rows.Append(&r, 1));
    EXPECT_EQ(rows.Count(), 5);
    EXPECT_EQ(rows.Size(), 5u * sizeof(Row));
    EXPECT_EQ(rows.AtAs<Row>(4)->code[0], u'G');
    EXPECT_EQ(rows.At(5), nullptr);
}

// Inserting at index Count appends, and a count of 0 succeeds without changing anything.
TEST(WideBufferTest, InsertInTheMiddleAndAtTheEnds)
{
    WideBuffer b = TextBuffer(u"cd");
    ASSERT_TRUE(b.Insert(0, u"ab", 2));
    EXPECT_EQ(Content(b), "abcd");
    ASSERT_TRUE(b.Insert(2, u"XYZ", 3));
    EXPECT_EQ(Content(b), "abXYZcd");
    ASSERT_TRUE(b.Insert(b.Count(), u"!", 1));
    EXPECT_EQ(Content(b), "abXYZcd!");
    ASSERT_TRUE(b.Insert(3, u"?", 0));
    EXPECT_EQ(Content(b), "abXYZcd!");
}

// Each refusal must leave content and size untouched. A default-constructed buffer has element
// size 0 and refuses every append.
TEST(WideBufferTest, RefusedInsertionsChangeNothing)
{
    WideBuffer b = TextBuffer(u"cd");
    EXPECT_FALSE(b.Insert(3, u"x", 1)); // beyond Count
    EXPECT_FALSE(b.Insert(-1, u"x", 1));
    EXPECT_FALSE(b.Insert(0, nullptr, 1));
    EXPECT_FALSE(b.Insert(0, u"x", -1));
    EXPECT_EQ(Content(b), "cd");
    EXPECT_EQ(b.Size(), 4u);

    WideBuffer noElementSize;
    EXPECT_FALSE(noElementSize.Append(u"x", 1));
    EXPECT_FALSE(AppendText(u"x", noElementSize, false));
    EXPECT_EQ(noElementSize.Count(), 0);
    EXPECT_EQ(noElementSize.Data(), nullptr);
}

// Each row is the insertion index, the source offset and the count. For example, {2, 1, 2} copies
// "bc" from "abcdef" into position 2, which gives "ab" + "bc" + "cdef". The copied text must be
// the source as it was before the insert.
TEST(WideBufferTest, InsertOfItsOwnContent)
{
    // The source lies inside the buffer that grows: before, across and after
    // the insertion point.
    const struct
    {
        int32_t index, from, count;
        const char* expected;
    } cases[] = {{2, 0, 2, "ababcdef"},
                 {2, 1, 2, "abbccdef"},
                 {2, 3, 3, "abdefcdef"},
                 {0, 4, 2, "efabcdef"},
                 {6, 0, 6, "abcdefabcdef"}};
    for (const auto& c : cases) {
        WideBuffer b = TextBuffer(u"abcdef");
        // The buffer was allocated exactly, so this growth may move it.
        ASSERT_TRUE(b.Insert(c.index, b.AtAs<char16_t>(c.from), c.count));
        EXPECT_EQ(Content(b), c.expected) << c.index << "/" << c.from << "/" << c.count;
    }
}

// Erase removes count elements from index and shrinks Size. Erasing everything frees the storage
// but keeps the element size. An index at or past Count fails, and an erase of zero elements at a
// valid index succeeds.
TEST(WideBufferTest, EraseMovesTheTailDown)
{
    WideBuffer b = TextBuffer(u"abc");
    ASSERT_TRUE(b.Erase(1, 1));
    EXPECT_EQ(Content(b), "ac");
    EXPECT_EQ(b.Size(), 4u);
    EXPECT_TRUE(b.Erase(1, 0));
    EXPECT_EQ(Content(b), "ac");
    EXPECT_FALSE(b.Erase(2, 1)); // index >= Count
    ASSERT_TRUE(b.Erase(0, 2));
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.ElementSize(), 2);
    EXPECT_FALSE(b.Erase(0, 1)); // empty

    WideBuffer longer = TextBuffer(u"0123456789");
    ASSERT_TRUE(longer.Erase(2, 5));
    EXPECT_EQ(Content(longer), "01789");
}

TEST(WideBufferTest, AtIsInsideTheElementsOnly)
{
    WideBuffer empty(2);
    EXPECT_EQ(empty.At(0), nullptr);
    WideBuffer b = TextBuffer(u"xyz");
    EXPECT_EQ(b.At(0), b.Data());
    EXPECT_EQ(*b.AtAs<char16_t>(2), u'z');
    EXPECT_EQ(b.At(3), nullptr);
    EXPECT_EQ(b.At(-1), nullptr);
}

// my_malloc drops the old text and sets up count zero-filled elements of the new size, here 4 × 3
// = 12 bytes. A count of 0 leaves no storage but still records the element size.
TEST(WideBufferTest, MallocZeroFillsAndCountZeroLeavesEmpty)
{
    WideBuffer b = TextBuffer(u"old");
    ASSERT_TRUE(my_malloc(b, 4, 3));
    EXPECT_EQ(b.ElementSize(), 4);
    ASSERT_EQ(b.Size(), 12u);
    for (uint32_t i = 0; i < b.Size(); ++i)
        EXPECT_EQ(b.Data()[i], 0) << i;

    ASSERT_TRUE(my_malloc(b, 8, 0));
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.ElementSize(), 8);
}

// Erase shrinks the buffer to one byte, and growth to 1000 bytes must zero everything after that
// byte, including the two 0xff bytes that were erased. A size of 0 frees the storage and keeps the
// element size. With element size 0, my_realloc reports success but the buffer stays empty.
TEST(WideBufferTest, ReallocZeroFillsGrowthAndKeepsContent)
{
    WideBuffer b(1);
    ASSERT_TRUE(b.Append("\xff\xff\xff", 3));
    ASSERT_TRUE(b.Erase(1, 2)); // shrink: the freed bytes must not come back
    ASSERT_TRUE(my_realloc(b, 1000));
    ASSERT_EQ(b.Size(), 1000u);
    EXPECT_EQ(b.Data()[0], 0xff);
    for (uint32_t i = 1; i < b.Size(); ++i)
        ASSERT_EQ(b.Data()[i], 0) << i;

    ASSERT_TRUE(my_realloc(b, 0));
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.ElementSize(), 1);

    WideBuffer noElementSize;
    EXPECT_TRUE(my_realloc(noElementSize, 5));
    EXPECT_EQ(noElementSize.Size(), 0u);
}

// Besides freeing the storage, Release sets the element size to 0. A second Release is accepted,
// and the free function Count then reads 0.
TEST(WideBufferTest, ReleaseForgetsTheElementSize)
{
    WideBuffer b = TextBuffer(u"abc");
    Release(b);
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.ElementSize(), 0);
    Release(b); // safe twice
    EXPECT_EQ(Count(b), 0);
}

// The destination is resized to the source's 6 bytes even though its old text was longer. A later
// write to the source does not reach the destination. Copying an empty source empties the
// destination and gives it the source's element size.
TEST(WideBufferTest, CopyToMakesSeparateStorage)
{
    WideBuffer source = TextBuffer(u"abc");
    WideBuffer dest = TextBuffer(u"longer old content");
    ASSERT_TRUE(CopyTo(source, dest));
    EXPECT_EQ(Content(dest), "abc");
    EXPECT_EQ(dest.Size(), 6u);
    EXPECT_NE(dest.Data(), source.Data());
    *source.AtAs<char16_t>(0) = u'z';
    EXPECT_EQ(Content(dest), "abc");

    WideBuffer emptySource(2);
    WideBuffer other(1);
    ASSERT_TRUE(other.Append("xy", 2));
    ASSERT_TRUE(CopyTo(emptySource, other));
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(other.Data(), nullptr);
    EXPECT_EQ(other.ElementSize(), 2);
}

// The message names my_malloc and gives the byte count, 2 × 1000 = 2000. The buffer is left empty,
// with the new element size already set.
TEST(WideBufferTest, MallocFailureIsShownAndLeavesTheBufferEmpty)
{
    RecordingInterface ui;
    WideBuffer b = TextBuffer(u"abc");
    {
        RefuseAllocations refuse;
        EXPECT_FALSE(my_malloc(b, 2, 1000));
    }
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.ElementSize(), 2);
    ASSERT_EQ(ui.Events().size(), 1u);
    const auto& e = ui.Events()[0];
    EXPECT_EQ(e.kind, test::RecordedEvent::Message);
    EXPECT_EQ(e.owner, nullptr);
    EXPECT_EQ(U8(e.caption), "KRLQ");
    EXPECT_EQ(U8(e.text), "Cannot allocate memory (my_malloc) !\nbytes = 2000");
    EXPECT_EQ(e.icon, MessageIcon::Warning);
}

// Each refused growth, from AppendText, my_realloc and Insert, shows one message without a byte
// count. Through all three, the buffer keeps its text, its size and its storage address.
TEST(WideBufferTest, ReallocFailureIsShownAndKeepsTheContent)
{
    RecordingInterface ui;
    WideBuffer b = TextBuffer(u"abc");
    const uint8_t* before = b.Data();
    {
        RefuseAllocations refuse;
        EXPECT_FALSE(AppendText(u"defghijklmnopqrstuvwxyz0123456789", b, false));
        EXPECT_FALSE(my_realloc(b, 100000));
        EXPECT_FALSE(b.Insert(1, u"x", 1));
    }
    EXPECT_EQ(Content(b), "abc");
    EXPECT_EQ(b.Size(), 6u);
    EXPECT_EQ(b.Data(), before);
    ASSERT_EQ(ui.Events().size(), 3u);
    for (const auto& e : ui.Events()) {
        EXPECT_EQ(e.owner, nullptr);
        EXPECT_EQ(U8(e.caption), "KRLQ");
        EXPECT_EQ(U8(e.text), "Cannot allocate memory (my_realloc)");
        EXPECT_EQ(e.icon, MessageIcon::Warning);
    }
    // Once allocations work again the buffer goes on from where it was.
    ASSERT_TRUE(AppendText(u"d", b, false));
    EXPECT_EQ(Content(b), "abcd");
}

// CopyTo allocates through my_malloc, so its failure message names my_malloc, and 4 two-byte units
// give bytes = 8.
TEST(WideBufferTest, CopyToFailureIsAMallocFailure)
{
    RecordingInterface ui;
    WideBuffer source = TextBuffer(u"abcd");
    WideBuffer dest(2);
    {
        RefuseAllocations refuse;
        EXPECT_FALSE(CopyTo(source, dest));
    }
    EXPECT_EQ(dest.Count(), 0);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(U8(ui.Messages()[0]), "Cannot allocate memory (my_malloc) !\nbytes = 8");
}

// 20000 pieces of two units each make 40000 elements and 80000 bytes. The final comparison checks
// that repeated growth never lost or moved an earlier piece.
TEST(WideBufferTest, ManyAppendsKeepEveryPiece)
{
    WideBuffer b(2);
    std::u16string expected;
    for (int i = 0; i < 20000; ++i) {
        const char16_t piece[] = {static_cast<char16_t>(u'a' + i % 26), u'|', 0};
        ASSERT_TRUE(AppendText(piece, b, false));
        expected += piece;
    }
    EXPECT_EQ(b.Count(), 40000);
    EXPECT_EQ(b.Size(), 80000u);
    EXPECT_TRUE(b.Text() == expected);
}

// Move construction leaves the source with no storage and a size of 0. Move assignment replaces
// the target's element size of 1 with the source's 2.
TEST(WideBufferTest, MoveTransfersTheStorage)
{
    WideBuffer a = TextBuffer(u"abc");
    WideBuffer b(std::move(a));
    EXPECT_EQ(Content(b), "abc");
    EXPECT_EQ(a.Data(), nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.Size(), 0u);
    WideBuffer c(1);
    c = std::move(b);
    EXPECT_EQ(Content(c), "abc");
    EXPECT_EQ(c.ElementSize(), 2);
}

} // namespace
} // namespace kmjpk
