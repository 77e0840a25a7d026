/*
 * Checks the window property table. Values are kept per window handle and per name, and only names
 * from a fixed list are accepted. A name set twice on one window acts as a queue: reads and
 * removals see the first value, and each removal uncovers the next one. Window handles are the
 * addresses of two ints, which the table only compares. Each test makes a RecordingInterface so
 * that warnings for unknown names are captured as events, and tests of valid use expect no events
 * at all.
 */
#include "ui/WindowProperties.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

// Only the addresses matter: they give two distinct non-null handles without any real window.
int g_windowA = 0;
int g_windowB = 0;
WindowHandle WindowA()
{
    return &g_windowA;
}
WindowHandle WindowB()
{
    return &g_windowB;
}

TEST(WindowProperties, SetTwiceReadsFirstAndRemoveUncoversSecond)
{
    test::RecordingInterface ui;
    // The count is taken first, so the test can check that its removals freed every entry it made,
    // whatever other tests left behind.
    const int before = WindowPropertyCount();
    ASSERT_TRUE(SetWindowProperty("MyProp", WindowA(), 11));
    ASSERT_TRUE(SetWindowProperty("MyProp", WindowA(), 22));
    ASSERT_TRUE(SetWindowProperty("SnStyleProp", WindowA(), 0x200021));
    ASSERT_TRUE(SetWindowProperty("MyProp", WindowB(), 33));

    EXPECT_EQ(GetWindowProperty(WindowA(), "MyProp"), 11);
    EXPECT_EQ(GetWindowProperty(WindowA(), "SnStyleProp"), 0x200021);
    EXPECT_EQ(GetWindowProperty(WindowB(), "MyProp"), 33);
    // Remove returns the value it takes away. With 11 and then 22 set under "MyProp" on A, it
    // returns 11, then 22, then 0 once nothing is left.
    EXPECT_EQ(RemoveWindowProperty("MyProp", WindowA()), 11);
    EXPECT_EQ(GetWindowProperty(WindowA(), "MyProp"), 22);
    EXPECT_EQ(RemoveWindowProperty("MyProp", WindowA()), 22);
    EXPECT_EQ(GetWindowProperty(WindowA(), "MyProp"), 0);
    EXPECT_EQ(RemoveWindowProperty("MyProp", WindowA()), 0);
    EXPECT_EQ(RemoveWindowProperty("SnStyleProp", WindowA()), 0x200021);
    EXPECT_EQ(RemoveWindowProperty("MyProp", WindowB()), 33);
    EXPECT_EQ(WindowPropertyCount(), before);
    EXPECT_TRUE(ui.Events().empty());
}

TEST(WindowProperties, MissingWindowOrNameFailsSilently)
{
    test::RecordingInterface ui;
    // A null window, an empty name or a null name is refused with false and, unlike an unknown
    // name, raises no message.
    EXPECT_FALSE(SetWindowProperty("MyProp", nullptr, 1));
    EXPECT_FALSE(SetWindowProperty("", WindowA(), 1));
    EXPECT_FALSE(SetWindowProperty(nullptr, WindowA(), 1));
    EXPECT_EQ(GetWindowProperty(WindowA(), "MyProp"), 0); // a window without properties
    EXPECT_EQ(GetWindowProperty(nullptr, "MyProp"), 0);
    EXPECT_EQ(RemoveWindowProperty("MyProp", nullptr), 0);
    EXPECT_TRUE(ui.Events().empty());
}

TEST(WindowProperties, EveryNameOfTheTableIsKnown)
{
    test::RecordingInterface ui;
    // Each of these nine names must be accepted, and a set, get and remove round trip must give
    // back 7 for every one of them.
    for (const char* name : {"MyProp", "Anch_OrgW", "Anch_OrgH", "Anch_Left", "Anch_Top", "Anch_Right",
                             "Anch_Bottom", "Anch_OldProcProp", "SnStyleProp"}) {
        ASSERT_TRUE(SetWindowProperty(name, WindowB(), 7)) << name;
        EXPECT_EQ(GetWindowProperty(WindowB(), name), 7) << name;
        EXPECT_EQ(RemoveWindowProperty(name, WindowB()), 7) << name;
    }
    EXPECT_TRUE(ui.Events().empty());
}

// The operation field selects which call is made, and the caption is the one the warning must
// carry for that call.
struct UnknownNameCase
{
    const char* operation;
    const char16_t* caption;
};

class UnknownPropertyName : public ::testing::TestWithParam<UnknownNameCase>
{
};

TEST_P(UnknownPropertyName, IsReportedUnderTheOperationsCaption)
{
    test::RecordingInterface ui;
    const std::string op = GetParam().operation;
    // Also a name differing only in letter case is unknown.
    for (const char* name : {"NoSuchProp", "myprop"}) {
        // The record is cleared for each name, so the single expected event belongs to that name.
        ui.Clear();
        if (op == "set")
            EXPECT_FALSE(SetWindowProperty(name, WindowA(), 5));
        else if (op == "get")
            EXPECT_EQ(GetWindowProperty(WindowA(), name), 0);
        else
            EXPECT_EQ(RemoveWindowProperty(name, WindowA()), 0);
        ASSERT_EQ(ui.Events().size(), 1u) << name;
        const test::RecordedEvent& e = ui.Events()[0];
        EXPECT_EQ(e.kind, test::RecordedEvent::Message);
        EXPECT_EQ(e.caption, GetParam().caption);
        // The expected text widens each byte of the ASCII name to char16_t. For example, "myprop"
        // becomes u"Unknown window property: myprop ...".
        EXPECT_EQ(e.text, u"Unknown window property: " + std::u16string(name, name + strlen(name)) + u" ...");
        EXPECT_EQ(e.icon, MessageIcon::Warning);
        // The warning has no owner, even though a window handle was passed.
        EXPECT_EQ(e.owner, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, UnknownPropertyName,
                         ::testing::Values(UnknownNameCase{"set", u"My SetProp"},
                                           UnknownNameCase{"get", u"My GetProp"},
                                           UnknownNameCase{"remove", u"My RemoveProp"}),
                         [](const auto& info) { return std::string(info.param.operation); });

} // namespace
} // namespace kmjpk
