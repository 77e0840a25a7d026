// gtest main for core tests: a QCoreApplication exists (resources, locale)
// but no widgets.
#include "support/TestEnvironment.h"
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    kmjpk::test::PrepareTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
