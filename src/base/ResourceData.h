#pragma once
#include "base/WideBuffer.h"

#include <string>

namespace kmjpk {

// Resource `name` into a byte buffer (element size 1). False when there is
// no such resource or the buffer cannot grow; a resource of size 0 leaves the
// buffer empty and succeeds.
bool LoadResourceData(WideBuffer& buffer, const std::string& name);

} // namespace kmjpk
