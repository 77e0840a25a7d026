#pragma once
// The binding of the report engine, libtabulo.so: loaded by name at run
// time (beside the program first, then the library search path), every call
// resolved by its exact name. Each call below is guarded: without the
// library it shows "TABULO.DLL is not loaded ..." (caption "Tabulo error")
// and answers its fallback.

#include "base/WideBuffer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kmjpk {

using TabuloHandle = void*;

// Loads the engine: `path` when given, else "libtabulo.so" beside the
// running program, else through the library search. On failure: "Cannot
// load TABULO.DLL ..." (caption "Error"), or, when a call is missing, the
// library is freed again and "Cannot find some exported functions of
// TABULO.DLL ..." (caption "Tabulo error"). Null then. Loading again while
// loaded answers the handle.
TabuloHandle tabulo_load(const std::string& path = std::string());
void UnloadReportEngine();
bool ReportEngineLoaded();

// The guarded calls.
void TabuSetFbClient(const std::u16string& libraryPath);
void TabuInit();
void TabuSetDialogFonts(int mode);
void TabuSetLogo(const std::u16string& text, int show);
int TabuOpenReport(void* owner, const std::u16string& reportFile,
                   const std::array<std::u16string, 7>& values);
int TabuCreateResult(const std::u16string& reportFile, const std::u16string& pdfFile,
                     const std::array<std::u16string, 7>& values); // 0 when not loaded
int TabuCanExit();                                                 // 1 when not loaded
int TabuGetOpenCount();                                            // 0 when not loaded
void TabuExit();
int TabuUncompress(void* dest, uint32_t& destLength, const void* source, uint32_t sourceLength); // 1
// A packed device-independent bitmap; empty when not loaded or not decoded.
struct EngineBlockDeleter
{
    void operator()(void* block) const;
};
using EngineBlock = std::unique_ptr<void, EngineBlockDeleter>;
EngineBlock TabuLoadImagePtr(const void* bytes, uint32_t count);
uint32_t EngineBlockSize(const EngineBlock& block);

} // namespace kmjpk
