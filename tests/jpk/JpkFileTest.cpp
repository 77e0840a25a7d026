// JpkFile: the bytes written in each encoding, raw writes, closing, and the
// opening rules with their retries.
#include "jpk/JpkFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <string>

namespace kmjpk {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::u16string Wide(const std::string& path)
{
    return std::u16string(path.begin(), path.end()); // temp paths are ASCII
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Short pauses between attempts for every test here.
class JpkFileTest : public ::testing::Test
{
  protected:
    void SetUp() override { JpkFile::SetRetryDelayMs(1); }
    void TearDown() override { JpkFile::SetRetryDelayMs(100); }
    TempDir m_dir;
};

struct EncodingCase
{
    const char* name;
    int encoding;
    const char* expected; // hex of the whole file after writing "", "<a/>\r\n", "", "ż"
};

// Failure messages name the case.
void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpkFileEncodingTest : public JpkFileTest, public ::testing::WithParamInterface<EncodingCase>
{
};

TEST_P(JpkFileEncodingTest, WritesTheMarkOnceBeforeTheFirstText)
{
    const EncodingCase& c = GetParam();
    const std::string path = m_dir.File("out.xml");
    JpkFile f;
    ASSERT_TRUE(f.Open(2, Wide(path), 1));
    f.SetEncoding(c.encoding);
    const bool writes = c.encoding >= 0 && c.encoding <= 4;
    EXPECT_TRUE(f.WriteText(u"")); // nothing, not even the mark
    EXPECT_FALSE(f.MarkWritten());
    EXPECT_EQ(f.WriteText(u"<a/>\r\n"), writes);
    EXPECT_TRUE(f.WriteText(u""));
    EXPECT_EQ(f.WriteText(u"ż"), writes);
    f.Close();
    EXPECT_EQ(Hex(ReadFileBytes(path)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, JpkFileEncodingTest,
    ::testing::Values(EncodingCase{"Ansi1250", 0, "3C 61 2F 3E 0D 0A BF"},
                      EncodingCase{"Utf8", 1, "3C 61 2F 3E 0D 0A C5 BC"},
                      EncodingCase{"Utf8WithMark", 2, "EF BB BF 3C 61 2F 3E 0D 0A C5 BC"},
                      EncodingCase{"Utf16LittleEndian", 3, "FF FE 3C 00 61 00 2F 00 3E 00 0D 00 0A 00 7C 01"},
                      EncodingCase{"Utf16BigEndian", 4, "FE FF 00 3C 00 61 00 2F 00 3E 00 0D 00 0A 01 7C"},
                      EncodingCase{"Unknown", 5, ""}, EncodingCase{"Negative", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpkFileTest, JpkDocumentBytes)
{
    const std::string path = m_dir.File("JPK_V7M.xml");
    JpkFile f;
    ASSERT_TRUE(f.Open(2, Wide(path), 1));
    f.SetEncoding(2);
    ASSERT_TRUE(f.WriteText(std::u16string_view(u"<a/>\r\n")));
    EXPECT_EQ(f.BytesWritten(), 6u); // the last write, not the mark
    EXPECT_TRUE(f.MarkWritten());
    f.Close();
    EXPECT_EQ(Hex(ReadFileBytes(path)), "EF BB BF 3C 61 2F 3E 0D 0A");
}

TEST_F(JpkFileTest, CloseResetsAllButTheEncoding)
{
    const std::string path = m_dir.File("a.xml");
    JpkFile f;
    ASSERT_TRUE(f.Open(2, Wide(path), 1));
    f.SetEncoding(2);
    ASSERT_TRUE(f.WriteText(u"x"));
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.MarkWritten());
    EXPECT_EQ(f.BytesWritten(), 0u);
    EXPECT_EQ(f.Encoding(), 2);
    f.Close(); // closing a closed file does nothing
    EXPECT_FALSE(f.WriteText(u"x"));
    EXPECT_FALSE(f.WriteBytes("x", 1));

    // A new Open on the same object starts a new file with a new mark.
    ASSERT_TRUE(f.Open(2, Wide(path), 1));
    ASSERT_TRUE(f.WriteText(u"y"));
    f.Close();
    EXPECT_EQ(Hex(ReadFileBytes(path)), "EF BB BF 79");
}

TEST_F(JpkFileTest, OpenClosesTheFileItHeld)
{
    const std::string first = m_dir.File("first.xml");
    const std::string second = m_dir.File("second.xml");
    JpkFile f;
    ASSERT_TRUE(f.Open(0, Wide(first), 1));
    f.SetEncoding(3);
    ASSERT_TRUE(f.WriteText(u"a"));
    ASSERT_TRUE(f.Open(0, Wide(second), 1));
    EXPECT_FALSE(f.MarkWritten());
    EXPECT_EQ(f.Encoding(), 3);
    // The first file is free again: another exclusive opener gets it.
    JpkFile other;
    EXPECT_TRUE(other.Open(0, Wide(first), 0));
}

TEST_F(JpkFileTest, WriteBytesIsOneRawWrite)
{
    const std::string path = m_dir.File("kmjpk.cfg");
    JpkFile f;
    ASSERT_TRUE(f.Open(0, Wide(path), 1));
    f.SetEncoding(2); // no mark for raw bytes
    const std::string data("\x00\x01\xFF\xFE", 4);
    ASSERT_TRUE(f.WriteBytes(data.data(), 4));
    EXPECT_EQ(f.BytesWritten(), 4u);
    EXPECT_TRUE(f.WriteBytes(data.data(), 0));
    EXPECT_FALSE(f.WriteBytes(nullptr, 3));
    EXPECT_FALSE(f.WriteText(static_cast<const char16_t*>(nullptr)));
    f.Close();
    EXPECT_EQ(ReadFileBytes(path), data);
}

// A device that accepts fewer bytes than asked.
class ShortWriteFile : public JpkFile
{
  public:
    int64_t m_limit = 1;

  protected:
    int64_t RawWrite(const void* data, uint32_t count) override
    {
        return JpkFile::RawWrite(data, count < m_limit ? count : static_cast<uint32_t>(m_limit));
    }
};

TEST_F(JpkFileTest, ShortWritesFail)
{
    ShortWriteFile f;
    ASSERT_TRUE(f.Open(2, Wide(m_dir.File("short.xml")), 1));
    f.SetEncoding(2);
    EXPECT_FALSE(f.WriteText(u"abc")); // the mark itself is cut short
    EXPECT_FALSE(f.MarkWritten());
    EXPECT_EQ(f.BytesWritten(), 1u);
    f.m_limit = 3;
    EXPECT_FALSE(f.WriteText(u"abcd")); // mark now fits, text does not
    EXPECT_TRUE(f.MarkWritten());
    EXPECT_EQ(f.BytesWritten(), 3u);
    EXPECT_FALSE(f.WriteBytes("abcd", 4));
}

TEST_F(JpkFileTest, OpenKinds)
{
    const std::string existing = m_dir.File("existing.txt");
    const std::string missing = m_dir.File("missing.txt");
    JpkFile f;

    // 0: read an existing file; writes fail.
    ASSERT_TRUE(WriteFileBytes(existing, "content"));
    ASSERT_TRUE(f.Open(3, Wide(existing), 0));
    EXPECT_FALSE(f.WriteBytes("x", 1));
    f.Close();
    EXPECT_EQ(ReadFileBytes(existing), "content");
    EXPECT_FALSE(f.Open(3, Wide(missing), 0));
    EXPECT_EQ(f.Attempts(), 1);
    EXPECT_EQ(f.Waits(), 0);

    // 1: truncate or create.
    ASSERT_TRUE(f.Open(3, Wide(existing), 1));
    f.Close();
    EXPECT_EQ(ReadFileBytes(existing), "");
    ASSERT_TRUE(f.Open(3, Wide(missing), 1));
    f.Close();
    EXPECT_TRUE(PathExists(missing));
    ASSERT_TRUE(RemoveFile(missing));

    // 2: create a new file only; an existing one fails at once.
    ASSERT_TRUE(WriteFileBytes(existing, "content"));
    EXPECT_FALSE(f.Open(3, Wide(existing), 2));
    EXPECT_EQ(f.Attempts(), 1);
    EXPECT_EQ(f.Waits(), 0);
    EXPECT_EQ(ReadFileBytes(existing), "content");
    ASSERT_TRUE(f.Open(3, Wide(missing), 2));
    f.Close();
    ASSERT_TRUE(RemoveFile(missing));

    // Any other: read and write, keeping an existing file, creating a missing one.
    ASSERT_TRUE(f.Open(3, Wide(existing), 7));
    ASSERT_TRUE(f.WriteBytes("C", 1));
    f.Close();
    EXPECT_EQ(ReadFileBytes(existing), "Content");
    ASSERT_TRUE(f.Open(3, Wide(missing), 7));
    f.Close();
    EXPECT_TRUE(PathExists(missing));
}

TEST_F(JpkFileTest, MissingFolderFailsAfterOneAttemptWithoutWaiting)
{
    JpkFile::SetRetryDelayMs(60000); // waiting would hang the test
    JpkFile f;
    for (int kind : {0, 1, 7}) {
        EXPECT_FALSE(f.Open(2, Wide(m_dir.File("no-such-folder/JPK.xml")), kind)) << kind;
        EXPECT_EQ(f.Attempts(), 1) << kind;
        EXPECT_EQ(f.Waits(), 0) << kind;
    }
    // A folder given as the file fails the same way.
    EXPECT_FALSE(f.Open(2, Wide(m_dir.Path()), 1));
    EXPECT_EQ(f.Attempts(), 1);
    EXPECT_EQ(f.Waits(), 0);
}

// Names created and deleted in a folder while it is watched.
class FolderWatch
{
  public:
    explicit FolderWatch(const std::string& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_DELETE);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    void Collect()
    {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                if (e->len > 0)
                    ((e->mask & IN_CREATE) ? created : deleted).insert(e->name);
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }
    std::set<std::string> created, deleted;

  private:
    int m_fd = -1;
};

TEST_F(JpkFileTest, FileHeldExclusivelyIsRetriedWithTheProbeAndFails)
{
    const std::string path = m_dir.File("JPK_V7M_1_01_2021.xml");
    JpkFile holder;
    ASSERT_TRUE(holder.Open(0, Wide(path), 1));
    ASSERT_TRUE(holder.WriteBytes("held", 4));

    FolderWatch watch(m_dir.Path());
    ASSERT_TRUE(watch.Ok());
    JpkFile f;
    EXPECT_FALSE(f.Open(2, Wide(path), 1));
    EXPECT_EQ(f.Attempts(), 5);
    EXPECT_EQ(f.Waits(), 5);
    EXPECT_FALSE(f.IsOpen());
    watch.Collect();
    // The probe beside it: the name cut at the last '.', plus ".tmp".
    EXPECT_EQ(watch.created, std::set<std::string>{"JPK_V7M_1_01_2021.tmp"});
    EXPECT_EQ(watch.deleted, std::set<std::string>{"JPK_V7M_1_01_2021.tmp"});
    EXPECT_FALSE(PathExists(m_dir.File("JPK_V7M_1_01_2021.tmp")));
    // The refused opener did not truncate the file it could not have.
    holder.Close();
    EXPECT_EQ(ReadFileBytes(path), "held");
}

TEST_F(JpkFileTest, ReadersAreRetriedWithoutAProbe)
{
    const std::string path = m_dir.File("kmjpk.cfg");
    JpkFile holder;
    ASSERT_TRUE(holder.Open(0, Wide(path), 1));
    FolderWatch watch(m_dir.Path());
    JpkFile f;
    EXPECT_FALSE(f.Open(1, Wide(path), 0));
    EXPECT_EQ(f.Attempts(), 5);
    watch.Collect();
    EXPECT_TRUE(watch.created.empty());
}

TEST_F(JpkFileTest, SharingBetweenOpeners)
{
    const std::string path = m_dir.File("shared.xml");
    const struct
    {
        int firstShare, secondShare;
        bool secondOpens;
    } cases[] = {
        {0, 0, false}, {0, 1, false}, {0, 2, false}, {0, 3, false}, // first exclusive: nobody else
        {1, 0, false}, {2, 0, false}, {3, 0, false},                // second exclusive while held
        {1, 1, true},  {2, 2, true},  {3, 3, true},  {2, 1, true},
    };
    for (const auto& c : cases) {
        JpkFile first, second;
        ASSERT_TRUE(first.Open(c.firstShare, Wide(path), 7));
        EXPECT_EQ(second.Open(c.secondShare, Wide(path), 7), c.secondOpens)
            << c.firstShare << "/" << c.secondShare;
        EXPECT_EQ(second.Attempts(), c.secondOpens ? 1 : 5);
        first.Close();
        second.Close();
        // Released: an exclusive opener gets it at the first attempt.
        JpkFile later;
        ASSERT_TRUE(later.Open(0, Wide(path), 7));
        EXPECT_EQ(later.Attempts(), 1);
    }
}

TEST_F(JpkFileTest, AFileNamedTmpIsNotItsOwnProbe)
{
    const std::string path = m_dir.File("report.tmp");
    JpkFile holder;
    ASSERT_TRUE(holder.Open(2, Wide(path), 1));
    ASSERT_TRUE(holder.WriteBytes("keep", 4));
    JpkFile f;
    EXPECT_FALSE(f.Open(0, Wide(path), 1));
    EXPECT_EQ(f.Attempts(), 5);
    holder.Close();
    EXPECT_EQ(ReadFileBytes(path), "keep");
}

} // namespace
} // namespace kmjpk
