// The 2048-byte settings record "kmjpk.cfg".
#include "session/AppConfig.h"

#include "platform/SharedFile.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kmjpk {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::U8;
using test::WriteFileBytes;

std::u16string Wide(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

// UTF-16LE bytes of a text.
std::string Le(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// The record a default or unreadable config holds: every byte zero except byte 1216, which is set
// to 1 and reads back as CheckVersionAtStart() being true.
std::string ClearedImage()
{
    std::string image(2048, '\0');
    image[1216] = 1;
    return image;
}

// The layout these offsets show: startup company from byte 0, last operator from byte 128, output
// folder from byte 192, and the start-time check flag at byte 1216.
TEST(AppConfigTest, FieldsLieAtTheirOffsets)
{
    TempDir dir;
    const std::string path = dir.File("kmjpk.cfg");
    std::string image(2048, '\0');
    // "FIRMA" is five UTF-16 units, so it takes ten bytes.
    image.replace(0, 10, Le(u"FIRMA"));
    image.replace(128, 8, Le(u"jan1"));
    // The Polish letters show that the folder is stored as UTF-16 units rather than as UTF-8
    // bytes.
    const std::string folder = Le(u"/dom/Łódź");
    image.replace(192, folder.size(), folder);
    // A zero flag makes CheckVersionAtStart() false, so the check after Load shows that byte 1216
    // was read from the file.
    image[1216] = 0;
    image[2047] = '\x7F'; // reserved bytes are kept as they were read
    ASSERT_TRUE(WriteFileBytes(path, image));

    AppConfig cfg;
    cfg.Load(Wide(path));
    EXPECT_EQ(U8(cfg.StartupCompany()), "FIRMA");
    EXPECT_EQ(U8(cfg.LastOperator()), "jan1");
    EXPECT_EQ(U8(cfg.LastOutputFolder()), "/dom/Łódź");
    EXPECT_FALSE(cfg.CheckVersionAtStart());

    cfg.SetLastOperator(u"ewa");
    cfg.SetLastOutputFolder(u"/x");
    cfg.SetCheckVersionAtStart(true);
    ASSERT_TRUE(cfg.Save(Wide(path)));
    // The expected image starts from the loaded one, so reserved byte 2047 must survive the save.
    // A shorter text zeroes the rest of the old one: "ewa" is 6 bytes plus 2 zeros, covering the 8
    // bytes of "jan1", and "/x" is 4 bytes followed by zeros over the rest of the old folder.
    std::string expected = image;
    expected.replace(128, 8, Le(u"ewa") + std::string(2, '\0'));
    expected.replace(192, folder.size(), Le(u"/x") + std::string(folder.size() - 4, '\0'));
    expected[1216] = 1;
    const std::string written = ReadFileBytes(path);
    ASSERT_EQ(written.size(), 2048u);
    EXPECT_TRUE(written == expected);
}

TEST(AppConfigTest, AFileThatCannotBeReadWholeGivesTheClearedRecord)
{
    TempDir dir;
    const std::string path = dir.File("kmjpk.cfg");
    // With 'x' everywhere and bytes 1216 to 1219 zeroed, a partial read that was accepted would
    // show as non-empty text and a false flag, not as the cleared record.
    std::string image(2048, 'x');
    image[1216] = 0;
    image[1217] = image[1218] = image[1219] = 0;
    const struct
    {
        const char* name;
        bool create;
        std::string content;
    } cases[] = {{"Missing", false, ""},
                 {"Empty", true, ""},
                 {"OneByteShort", true, image.substr(0, 2047)},
                 {"Folder", false, ""}};
    // Each case first gives cfg a stale operator and a false flag, so the checks show that Load
    // replaced the whole record rather than keeping earlier values.
    for (const auto& c : cases) {
        std::string target = path;
        if (c.create)
            ASSERT_TRUE(WriteFileBytes(path, c.content));
        else
            RemoveFile(path);
        // The Folder case hands Load the directory itself, a path that exists but cannot be read
        // as a file.
        if (std::string(c.name) == "Folder")
            target = dir.Path();
        AppConfig cfg;
        cfg.SetLastOperator(u"stale");
        cfg.SetCheckVersionAtStart(false);
        cfg.Load(Wide(target));
        const std::string bytes(reinterpret_cast<const char*>(cfg.Bytes().data()), cfg.Bytes().size());
        EXPECT_EQ(bytes, ClearedImage()) << c.name;
        EXPECT_TRUE(cfg.CheckVersionAtStart()) << c.name;
        EXPECT_TRUE(cfg.LastOperator().empty()) << c.name;
    }
}

// Only the first 2048 bytes count. The flag stays false because byte 1216 of the file is zero, and
// the trailing bytes are ignored.
TEST(AppConfigTest, ALongerFileIsReadForItsFirst2048Bytes)
{
    TempDir dir;
    const std::string path = dir.File("kmjpk.cfg");
    std::string image(2048, '\0');
    image.replace(128, 4, Le(u"ab"));
    ASSERT_TRUE(WriteFileBytes(path, image + "trailing"));
    AppConfig cfg;
    cfg.Load(Wide(path));
    EXPECT_EQ(U8(cfg.LastOperator()), "ab");
    EXPECT_FALSE(cfg.CheckVersionAtStart());
}

// Each field's size includes a terminator. The operator has 32 units (bytes 128 to 191) and keeps
// 31. The folder has 512 units (bytes 192 to 1215) and keeps 511. The company has 64 units (bytes
// 0 to 127) and keeps 63.
TEST(AppConfigTest, TextsKeepRoomForTheirTerminator)
{
    AppConfig cfg;
    cfg.SetLastOperator(std::u16string(40, u'o'));
    cfg.SetLastOutputFolder(std::u16string(600, u'f'));
    cfg.SetStartupCompany(std::u16string(64, u'c'));
    EXPECT_EQ(cfg.LastOperator(), std::u16string(31, u'o'));
    EXPECT_EQ(cfg.LastOutputFolder(), std::u16string(511, u'f'));
    EXPECT_EQ(cfg.StartupCompany(), std::u16string(63, u'c'));
    // Neighbours untouched: the operator field ends where the folder begins.
    EXPECT_EQ(cfg.Bytes()[190], 0);
    // Bytes 190 and 191 are the operator field's last unit, left as its terminator. Byte 1214
    // below starts the folder's last unit.
    EXPECT_EQ(cfg.Bytes()[191], 0);
    EXPECT_EQ(cfg.Bytes()[1214], 0);
    EXPECT_EQ(cfg.Bytes()[1216], 1);
    // Everything past byte 1219 must stay zero, so no long text spills into the reserved area.
    for (size_t i = 1220; i < 2048; ++i)
        ASSERT_EQ(cfg.Bytes()[i], 0) << i;
}

// Save truncates: an existing 5000-byte file becomes exactly the 2048-byte cleared image. Into a
// directory that does not exist, Save returns false.
TEST(AppConfigTest, SaveReplacesTheFileWhole)
{
    TempDir dir;
    const std::string path = dir.File("kmjpk.cfg");
    ASSERT_TRUE(WriteFileBytes(path, std::string(5000, 'z')));
    AppConfig cfg;
    ASSERT_TRUE(cfg.Save(Wide(path)));
    EXPECT_EQ(ReadFileBytes(path), ClearedImage());
    EXPECT_FALSE(cfg.Save(Wide(dir.File("missing/kmjpk.cfg"))));
}

TEST(AppConfigTest, AFileHeldWithoutSharingIsNotReadNorWritten)
{
    TempDir dir;
    const std::string path = dir.File("kmjpk.cfg");
    std::string image(2048, '\0');
    image.replace(128, 4, Le(u"ab"));
    ASSERT_TRUE(WriteFileBytes(path, image));
    SharedFile holder;
    // The last argument opens the file with no sharing. While it is held, Load falls back to the
    // cleared record and Save fails.
    ASSERT_TRUE(holder.Open(path, FileAccess::ReadWrite, FileCreation::OpenExisting, 0));
    AppConfig cfg;
    cfg.Load(Wide(path));
    EXPECT_TRUE(cfg.LastOperator().empty());
    EXPECT_TRUE(cfg.CheckVersionAtStart());
    EXPECT_FALSE(cfg.Save(Wide(path)));
    holder.Close();
    // After the holder closes, the file still holds its original bytes, so the failed Save wrote
    // nothing.
    EXPECT_EQ(ReadFileBytes(path), image);
}

} // namespace
} // namespace kmjpk
