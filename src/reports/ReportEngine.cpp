/*
 * Binds the report engine library at run time. One list of call names drives two expansions:
 * Engine gets one function pointer per call, typed from its declaration in TabuloApi.h, and
 * tabulo_load resolves each pointer by that exact name with dlsym. A single static Engine holds
 * the handle and the pointers, and the handle is set only together with a full set of pointers.
 * Each wrapper except EngineBlockSize and the block deleter checks Loaded() before calling
 * through.
 */
#include "reports/ReportEngine.h"

#include "base/UserInterface.h"
#include "tabulo/TabuloApi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace kmjpk {
namespace {

// The calls the program makes, in the order they are resolved.
#define KMJPK_TABULO_CALLS(X)                                                                                \
    X(tabu_init)                                                                                             \
    X(tabu_exit)                                                                                             \
    X(tabu_open_report)                                                                                      \
    X(tabu_get_open_count)                                                                                   \
    X(tabu_can_exit)                                                                                         \
    X(tabu_set_logo)                                                                                         \
    X(tabu_set_fbclient)                                                                                     \
    X(tabu_set_dialog_fonts)                                                                                 \
    X(tabu_create_result)                                                                                    \
    X(tabu_uncompress)                                                                                       \
    X(tabu_load_image_ptr)                                                                                   \
    X(tabu_memory_size)                                                                                      \
    X(tabu_free_memory)

// The struct is copied whole on load and reset whole on unload, so the handle and the pointers
// change together.
struct Engine
{
    void* handle = nullptr;
#define KMJPK_TABULO_POINTER(name) decltype(&::name) name = nullptr;
    KMJPK_TABULO_CALLS(KMJPK_TABULO_POINTER)
#undef KMJPK_TABULO_POINTER
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

void TabuloError(const std::u16string& text)
{
    Ui().ShowMessage(nullptr, u"Tabulo error", text, MessageIcon::Warning);
}

bool Loaded()
{
    // Each guarded call made without the library shows the message again.
    if (TheEngine().handle)
        return true;
    TabuloError(u"TABULO.DLL is not loaded ...\ntabulo_load() function was not called.");
    return false;
}

std::string BesideProgram()
{
    char path[PATH_MAX];
    // readlink does not add a terminating nul, so its length n is used. For "/opt/k/bin/kmjpk"
    // this gives "/opt/k/bin/libtabulo.so". On failure the empty result sends tabulo_load straight
    // to the search path.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1) + "libtabulo.so";
}

} // namespace

TabuloHandle tabulo_load(const std::string& path)
{
    Engine& e = TheEngine();
    // A second load returns the loaded handle and ignores `path`.
    if (e.handle)
        return e.handle;
    void* handle = nullptr;
    // A given path is the only one tried; there is no fallback to the other places.
    if (!path.empty()) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        const std::string beside = BesideProgram();
        // Only a library that exists beside the program is opened; otherwise the search by bare
        // name follows.
        if (!beside.empty() && access(beside.c_str(), F_OK) == 0)
            handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            handle = dlopen("libtabulo.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        Ui().ShowMessage(nullptr, u"Error", u"Cannot load TABULO.DLL ...", MessageIcon::Error);
        return nullptr;
    }
    // Pointers are resolved into a local Engine and copied in only when all of them were found, so
    // a partial set never becomes visible. After the first missing name, no further names are
    // looked up.
    Engine resolved;
    bool complete = true;
#define KMJPK_TABULO_RESOLVE(name)                                                                           \
    if (complete) {                                                                                          \
        resolved.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                           \
        complete = resolved.name != nullptr;                                                                 \
    }
    KMJPK_TABULO_CALLS(KMJPK_TABULO_RESOLVE)
#undef KMJPK_TABULO_RESOLVE
    if (!complete) {
        dlclose(handle);
        TabuloError(u"Cannot find some exported functions of TABULO.DLL ...");
        return nullptr;
    }
    resolved.handle = handle;
    e = resolved;
    return handle;
}

void UnloadReportEngine()
{
    Engine& e = TheEngine();
    if (!e.handle)
        return;
    // The engine's Qt objects live in the program's Qt; the code stays
    // mapped until the process ends so that nothing points into freed text.
    e = Engine();
}

bool ReportEngineLoaded()
{
    return TheEngine().handle != nullptr;
}

void TabuSetFbClient(const std::u16string& libraryPath)
{
    if (Loaded())
        TheEngine().tabu_set_fbclient(libraryPath.c_str());
}

void TabuInit()
{
    if (Loaded())
        TheEngine().tabu_init();
}

void TabuSetDialogFonts(int mode)
{
    if (Loaded())
        TheEngine().tabu_set_dialog_fonts(mode);
}

void TabuSetLogo(const std::u16string& text, int show)
{
    if (Loaded())
        TheEngine().tabu_set_logo(text.c_str(), show);
}

int TabuOpenReport(void* owner, const std::u16string& reportFile, const std::array<std::u16string, 7>& v)
{
    if (!Loaded())
        return 0;
    // The seven texts follow the fixed arguments in array order; their pointers stay valid because
    // `v` outlives the call.
    return TheEngine().tabu_open_report(owner, 1, reportFile.c_str(), 0, 7, 1, 2, 3, 4, 5, 6, 7, v[0].c_str(),
                                        v[1].c_str(), v[2].c_str(), v[3].c_str(), v[4].c_str(), v[5].c_str(),
                                        v[6].c_str(), 1, 1, 0, 1, 1);
}

int TabuCreateResult(const std::u16string& reportFile, const std::u16string& pdfFile,
                     const std::array<std::u16string, 7>& values)
{
    if (!Loaded())
        return 0;
    // The numbers 1 to 7 pair up by position with the seven texts; both arrays live on this frame
    // only for the duration of the call.
    const int32_t numbers[7] = {1, 2, 3, 4, 5, 6, 7};
    const char16_t* texts[7];
    for (size_t i = 0; i < 7; ++i)
        texts[i] = values[i].c_str();
    return TheEngine().tabu_create_result(reportFile.c_str(), pdfFile.c_str(), 7, numbers, texts);
}

int TabuCanExit()
{
    return Loaded() ? TheEngine().tabu_can_exit() : 1;
}

int TabuGetOpenCount()
{
    return Loaded() ? TheEngine().tabu_get_open_count() : 0;
}

void TabuExit()
{
    if (Loaded())
        TheEngine().tabu_exit();
}

int TabuUncompress(void* dest, uint32_t& destLength, const void* source, uint32_t sourceLength)
{
    // destLength is passed by pointer so that the engine can write back the unpacked length.
    return Loaded() ? TheEngine().tabu_uncompress(dest, &destLength, source, sourceLength) : 1;
}

void EngineBlockDeleter::operator()(void* block) const
{
    // A block goes to the engine's free only while the engine is loaded; after UnloadReportEngine
    // it is not handed to the engine.
    if (block && TheEngine().handle)
        TheEngine().tabu_free_memory(block);
}

EngineBlock TabuLoadImagePtr(const void* bytes, uint32_t count)
{
    if (!Loaded())
        return EngineBlock();
    return EngineBlock(TheEngine().tabu_load_image_ptr(bytes, count));
}

uint32_t EngineBlockSize(const EngineBlock& block)
{
    // Checks the handle directly rather than calling Loaded(), so an empty block or a missing
    // engine answers 0 without a message.
    return block && TheEngine().handle ? TheEngine().tabu_memory_size(block.get()) : 0;
}

} // namespace kmjpk
