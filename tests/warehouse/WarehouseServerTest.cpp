// The loopback Firebird server that tools/fbserver.sh starts for the tests
// labelled "server": the warehouse account logs in through it, a wrong
// password is refused with the server's own text.

#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

namespace kmjpk::warehouse {
namespace {

class WarehouseServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_remote = ServerPath(m_dir.File("firma.fdb"));
        if (m_remote.empty())
            GTEST_SKIP() << "KMJPK_FB_HOST is not set: no Firebird server for this run";
        ASSERT_EQ(CreateCompanyDb(m_dir.File("firma.fdb")), "");
    }

    test::TempDir m_dir;
    std::string m_remote;
};

TEST_F(WarehouseServerTest, WarehouseAccountLogsInThroughTheServer)
{
    std::vector<std::string> lines;
    ASSERT_EQ(QueryLines(m_remote,
                         "select current_user || '|' || mon$remote_protocol || '|' || "
                         "(select count(*) from STAWKI_VAT) from mon$attachments "
                         "where mon$attachment_id = current_connection",
                         lines),
              "");
    EXPECT_EQ(lines, std::vector<std::string>{"NL_NVVVQ|TCPv4|5"});
}

TEST_F(WarehouseServerTest, WrongPasswordIsRefused)
{
    std::vector<std::string> lines;
    const std::string error =
        QueryLines(m_remote, "select 1 from rdb$database", lines, Connection{kDbUser, "zle-haslo"});
    EXPECT_NE(error.find("Your user name and password are not defined"), std::string::npos) << error;
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace kmjpk::warehouse
