#include "support/TestEnvironment.h"

#include <cstdlib>

namespace kmjpk::test {

void PrepareTestEnvironment()
{
    // setenv with overwrite 0 keeps what the runner chose.
    setenv("KMJPK_SOURCE_DIR", KMJPK_SOURCE_DIR_DEFAULT, 0);
    setenv("KMJPK_BINARY_DIR", KMJPK_BINARY_DIR_DEFAULT, 0);
    setenv("KMJPK_XSD_DIR", KMJPK_SOURCE_DIR_DEFAULT "/resources/xsd", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LANG", "C.UTF-8", 0);
}

} // namespace kmjpk::test
