#pragma once
// The upgrade scripts among the program's resources.
//
// Stored form of "UPDATE_VER_11" .. "UPDATE_VER_15": a little-endian u32
// giving the length of the text, then a zlib stream of the text (Windows-1250,
// CR LF line ends, a final NUL counted in the length). The build packs them
// from resources/sql with tools/packscripts.

#include "base/WideBuffer.h"

#include <string>

namespace kmjpk {

// The resource name of the script that takes the schema to `version` (×10):
// "UPDATE_VER_%d".
std::string UpgradeScriptName(int version);

// Registers the scripts compiled into the schema library. Called by the
// runner before it reads them; harmless to call again.
void InitUpgradeScriptResources();

// Unpacks a script resource into `text` (element size 1, exactly the stored
// length). False when the buffer holds 4 bytes or fewer, the stored length
// is 0 or cannot be allocated, the stream is broken, or it does not unpack
// to exactly the stored length.
//
// Unpacking is the report engine's job (tabu_uncompress) while the engine
// is loaded; without it (batch tool, tests) zlib's uncompress does the same.
bool UncompressResourceScript(const WideBuffer& resource, WideBuffer& text);

} // namespace kmjpk
