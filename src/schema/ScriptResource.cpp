#include "schema/ScriptResource.h"

#include "reports/ReportEngine.h"

#include <QtCore/qglobal.h>

#include <zlib.h>

#include <cstring>

// Q_INIT_RESOURCE names a global symbol, hence outside the namespace. Without
// the call a program linking the static library could lose the scripts.
static void InitScriptResources()
{
    Q_INIT_RESOURCE(kmjpk_upgrade_scripts);
}

namespace kmjpk {

std::string UpgradeScriptName(int version)
{
    return "UPDATE_VER_" + std::to_string(version);
}

void InitUpgradeScriptResources()
{
    static const bool done = (InitScriptResources(), true);
    (void)done;
}

bool UncompressResourceScript(const WideBuffer& resource, WideBuffer& text)
{
    Release(text);
    text.SetElementSize(1);
    if (resource.Size() <= 4 || !resource.Data())
        return false;
    const uint8_t* bytes = resource.Data();
    const uint32_t length =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    if (length == 0 || length > 0x7fffffffu)
        return false;
    if (!my_malloc(text, 1, static_cast<int32_t>(length)))
        return false;
    // The report engine inflates when it is loaded (the window program);
    // the batch tool and the tests run without it and use zlib directly.
    bool inflated = false;
    uint32_t produced = length;
    if (ReportEngineLoaded()) {
        inflated =
            TabuUncompress(text.Data(), produced, bytes + 4, static_cast<uint32_t>(resource.Size() - 4)) == 0;
    } else {
        uLongf zlibProduced = length;
        inflated = uncompress(text.Data(), &zlibProduced, bytes + 4, resource.Size() - 4) == Z_OK;
        produced = static_cast<uint32_t>(zlibProduced);
    }
    if (!inflated || produced != length) {
        Release(text);
        return false;
    }
    return true;
}

} // namespace kmjpk
