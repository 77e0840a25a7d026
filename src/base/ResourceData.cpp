/*
 * Loads a named resource into a byte buffer; Release runs before SetElementSize(1) because Release
 * also resets the element size to 0.
 */
#include "base/ResourceData.h"

#include "platform/Resources.h"

namespace kmjpk {

bool LoadResourceData(WideBuffer& buffer, const std::string& name)
{
    if (name.empty())
        return false;
    buffer.Release();
    buffer.SetElementSize(1);
    std::string bytes;
    if (!ReadResource(name, bytes))
        return false;
    if (bytes.empty())
        return true;
    return buffer.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace kmjpk
