// The installed user interface and the stderr one used without windows.
#include "base/UserInterface.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

// Only the message text is printed, without the caption, and each message is followed by a
// newline. AskYesNo answers with the value given at construction, which is false when none is
// given. ChooseFolder fails and leaves the folder string untouched.
TEST(UserInterfaceTest, StderrInterfacePrintsOneLinePerMessageAndAnswersAsTold)
{
    StderrInterface no;
    StderrInterface yes(true);
    testing::internal::CaptureStderr();
    no.ShowMessage(nullptr, kProgramCaption, u"Błąd otwarcia pliku:\n/tmp/x.xml", MessageIcon::Warning);
    const bool answerNo = no.AskYesNo(nullptr, kProgramCaption, u"Zakończyć pracę ?", MessageIcon::Question);
    const bool answerYes = yes.AskYesNo(nullptr, kProgramCaption, u"Uruchomić ?", MessageIcon::Question);
    std::u16string folder = u"unchanged";
    const bool chosen = no.ChooseFolder(nullptr, u"/tmp", folder);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Błąd otwarcia pliku:\n/tmp/x.xml\nZakończyć pracę ?\nUruchomić ?\n");
    EXPECT_FALSE(answerNo);
    EXPECT_TRUE(answerYes);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(folder, u"unchanged");
}

// By default Ui() is a StderrInterface. A RecordingInterface is what Ui() returns while it exists,
// and the earlier interface comes back after it is destroyed.
TEST(UserInterfaceTest, UiIsTheInstalledInterface)
{
    UserInterface* before = &Ui();
    EXPECT_NE(dynamic_cast<StderrInterface*>(before), nullptr);
    {
        test::RecordingInterface recording;
        EXPECT_EQ(&Ui(), &recording);
        Ui().ShowMessage(nullptr, u"KRLQ", u"x", MessageIcon::Warning);
        EXPECT_EQ(recording.Messages().size(), 1u);
    }
    EXPECT_EQ(&Ui(), before);
}

} // namespace
} // namespace kmjpk
