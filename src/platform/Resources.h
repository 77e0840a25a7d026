#pragma once
// Resources embedded in the program (upgrade scripts, report templates,
// schemas, dialog templates), read by name. They are compiled in through the
// Qt resource system under ":/rcdata/<NAME>"; a library that carries
// resources registers them itself.

#include <string>

namespace kmjpk {

// The bytes of resource `name`. False when there is no such resource.
bool ReadResource(const std::string& name, std::string& bytes);

} // namespace kmjpk
