// The way documents reach the disk: written out in pieces, put in place only
// when complete, and on any failure nothing half-written is left and the
// earlier file stays as it was.
#include "jpk/JpkDocumentWriter.h"
#include "jpk/FailingJpkFile.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace kmjpk::test {
namespace {

// Turns UTF-8 test paths into the UTF-16 form that JpkDocumentWriter takes.
std::u16string U(const std::string& s)
{
    return Utf8ToUtf16(s);
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    // The names are sorted so that comparisons with expected vectors do not depend on directory
    // order; the tests use this to prove that no temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A document of many lines with Polish letters and a character outside the
// basic plane, so that a write boundary falls inside multi-byte sequences.
void Body(JpkDocumentWriter& w, int lines)
{
    w.Append(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\r\n");
    for (int i = 0; i < lines; ++i) {
        w.Append(u"<b>Zażółć gęślą jaźń \U0001F600 ");
        // Escaping turns "<&>" into "&lt;&amp;&gt;", which the search in
        // PiecesGiveTheSameBytesAsOneWrite expects right after the emoji.
        w.AppendEscaped(u"<&>");
        w.Append(u"</b>\r\n");
    }
    w.Append(u"</a>\r\n");
}

class JpkDocumentWriterTest : public ::testing::Test
{
  protected:
    // Resets the global device factory and pre-save check, so that a failing device or a refusing
    // check installed by one test cannot affect later tests.
    void TearDown() override
    {
        SetJpkDeviceFactory(nullptr);
        SetJpkPreSaveCheck(nullptr);
    }
    TempDir m_dir;
};

TEST_F(JpkDocumentWriterTest, PiecesGiveTheSameBytesAsOneWrite)
{
    const std::string whole = m_dir.File("whole.xml");
    {
        // With a 1 GiB threshold the whole document stays buffered until Commit, so this file is
        // the single-write reference.
        JpkDocumentWriter w(JpkDocumentKind::Fa3, U(whole), nullptr, 1u << 30);
        Body(w, 500);
        ASSERT_EQ(w.Commit(), JpkWriteStatus::Ok);
    }
    // Thresholds that cut the text everywhere, also between the two halves of
    // a surrogate pair.
    for (uint32_t threshold : {1u, 7u, 33u, 1000u}) {
        const std::string pieces = m_dir.File("pieces.xml");
        JpkDocumentWriter w(JpkDocumentKind::Fa3, U(pieces), nullptr, threshold);
        Body(w, 500);
        ASSERT_EQ(w.Commit(), JpkWriteStatus::Ok);
        EXPECT_EQ(ReadFileBytes(pieces), ReadFileBytes(whole)) << "threshold " << threshold;
    }
    const std::string bytes = ReadFileBytes(whole);
    // The file starts with the UTF-8 byte order mark.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // These four bytes are the UTF-8 encoding of U+1F600, followed by the escaped text.
    EXPECT_NE(bytes.find("\xF0\x9F\x98\x80 &lt;&amp;&gt;</b>\r\n"), std::string::npos);
    // pieces.xml is rewritten on every threshold pass; only the two targets remain, with no
    // temporary beside them.
    EXPECT_EQ(FilesIn(m_dir.Path()), (std::vector<std::string>{"pieces.xml", "whole.xml"}));
}

TEST_F(JpkDocumentWriterTest, NothingReachesTheTargetBeforeCommit)
{
    const std::string target = m_dir.File("jpk.xml");
    ASSERT_TRUE(WriteFileBytes(target, "earlier"));
    // A threshold of 16 makes Body write to the temporary file long before Commit, yet the target
    // must still read "earlier".
    JpkDocumentWriter w(JpkDocumentKind::V7m1, U(target), nullptr, 16);
    Body(w, 100);
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    EXPECT_EQ(FilesIn(m_dir.Path()).size(), 2u) << "the temporary file beside the target";
    ASSERT_EQ(w.Commit(), JpkWriteStatus::Ok);
    EXPECT_NE(ReadFileBytes(target), "earlier");
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{"jpk.xml"});
}

struct FailureCase
{
    const char* name;
    int64_t limit;      // bytes the device accepts
    uint32_t threshold; // when the buffer goes out
};

class WriteFailure : public JpkDocumentWriterTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(WriteFailure, LeavesTheEarlierFileAndNoPart)
{
    const std::string target = m_dir.File("jpk.xml");
    ASSERT_TRUE(WriteFileBytes(target, "earlier"));
    const int64_t limit = GetParam().limit;
    // Every device the writer opens becomes a FailingJpkFile that accepts only limit bytes; the
    // limit is captured by value because the factory outlives this test body.
    SetJpkDeviceFactory([limit] { return std::make_unique<FailingJpkFile>(limit); });
    {
        JpkDocumentWriter w(JpkDocumentKind::V7m1, U(target), nullptr, GetParam().threshold);
        Body(w, 2000);
        EXPECT_EQ(w.Commit(), JpkWriteStatus::WriteFailed);
        // Status keeps the failure after Commit has returned it.
        EXPECT_EQ(w.Status(), JpkWriteStatus::WriteFailed);
    }
    // These checks run after the writer has been destroyed, so they also cover what destruction
    // leaves on disk.
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{"jpk.xml"});
}

// With a 1 MiB threshold the document stays in memory and the limit is hit during Commit; with 512
// or 4096 the writes and the failure already happen while Body appends.
INSTANTIATE_TEST_SUITE_P(Cases, WriteFailure,
                         ::testing::Values(FailureCase{"NoRoomForTheMark", 0, 1u << 20},
                                           FailureCase{"ShortFinalWrite", 1000, 1u << 20},
                                           FailureCase{"MidDocument", 20000, 512},
                                           FailureCase{"LastPiece", 105000, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

// Makes a folder refuse new files. Folder permissions do not stop root (the
// test run on CI is root), so root sets the file system's immutable flag
// instead; false when neither works here.
class UnwritableFolder
{
  public:
    // A 0555 mode is tried first; if write access is still granted, the caller is root, so the
    // mode is restored and the immutable flag is tried instead.
    explicit UnwritableFolder(const std::string& path) : m_path(path)
    {
        chmod(path.c_str(), 0555);
        if (access(path.c_str(), W_OK) != 0) {
            m_active = true;
            return;
        }
        chmod(path.c_str(), 0755);
        m_immutable = SetImmutable(true);
        m_active = m_immutable;
    }
    ~UnwritableFolder()
    {
        // The flag is cleared before chmod, because an immutable folder refuses mode changes and
        // its temporary directory could not be removed.
        if (m_immutable)
            SetImmutable(false);
        chmod(m_path.c_str(), 0755);
    }
    bool Active() const { return m_active; }

  private:
    // Reads the current flags and changes only the immutable bit. It returns false if the folder
    // cannot be opened or if either ioctl fails.
    bool SetImmutable(bool on)
    {
        const int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }

    std::string m_path;
    // True only when the folder really refuses new files; the test skips otherwise.
    bool m_active = false;
    // Records that the flag was set, so that the destructor undoes exactly that.
    bool m_immutable = false;
};

TEST_F(JpkDocumentWriterTest, UnwritableFolderFailsToOpen)
{
    const std::string folder = m_dir.File("ro");
    std::filesystem::create_directory(folder);
    const std::string target = folder + "/jpk.xml";
    ASSERT_TRUE(WriteFileBytes(target, "earlier"));
    {
        UnwritableFolder locked(folder);
        if (!locked.Active())
            GTEST_SKIP() << "no way to make a folder unwritable here";
        // No threshold is given here, so the writer's default applies.
        JpkDocumentWriter w(JpkDocumentKind::Vat3, U(target), nullptr);
        Body(w, 10);
        EXPECT_EQ(w.Commit(), JpkWriteStatus::OpenFailed);
    }
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    // The temporary file could not be created beside the target, so only the earlier file remains.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"jpk.xml"});
}

TEST_F(JpkDocumentWriterTest, MissingFolderFailsToOpen)
{
    const std::string target = m_dir.File("missing") + "/jpk.xml";
    JpkDocumentWriter w(JpkDocumentKind::V7m1, U(target), nullptr, 8);
    Body(w, 10); // passes the threshold: the open is tried (and fails) early
    EXPECT_EQ(w.Status(), JpkWriteStatus::OpenFailed);
    EXPECT_EQ(w.Commit(), JpkWriteStatus::OpenFailed);
    // The missing folder is never created, so the test directory stays empty.
    EXPECT_TRUE(FilesIn(m_dir.Path()).empty());
}

TEST_F(JpkDocumentWriterTest, PreSaveCheckSeesTheCompleteFileAndMayRefuse)
{
    const std::string target = m_dir.File("jpk.xml");
    ASSERT_TRUE(WriteFileBytes(target, "earlier"));
    std::string seen;
    JpkDocumentKind seenKind = JpkDocumentKind::V7m1;
    // The check records the document kind and the bytes of the temporary file, then returns false
    // to refuse the save.
    SetJpkPreSaveCheck([&](JpkDocumentKind kind, const std::u16string& temp, WindowHandle) {
        seen = ReadFileBytes(Utf16ToUtf8(temp));
        seenKind = kind;
        return false;
    });
    JpkDocumentWriter w(JpkDocumentKind::Fa3, U(target), nullptr, 64);
    Body(w, 50);
    EXPECT_EQ(w.Commit(), JpkWriteStatus::Refused);
    EXPECT_EQ(seenKind, JpkDocumentKind::Fa3);
    // The check saw the complete document, down to the closing tag.
    EXPECT_EQ(seen.substr(seen.size() - 6), "</a>\r\n");
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    // The refused temporary file has been removed and the target is untouched.
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{"jpk.xml"});
}

} // namespace
} // namespace kmjpk::test
