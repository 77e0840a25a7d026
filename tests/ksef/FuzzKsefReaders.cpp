// libFuzzer target for the KSeF readers (tools/fuzz_ksef.sh): any bytes, read
// as the content of a file of each name the readers tell apart, must end in
// records or in one message, never in a crash or a sanitizer report.
#include "ksef/KsefReaders.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"_metadata.json", "upo.xml",
                                         "5265877635-20250826-0100001AF629-AF.xml", "paczka.zip"};
    kmjpk::KsefLimits limits;
    limits.maxFileBytes = 1 << 20;
    limits.maxArchiveBytes = 4 << 20;
    limits.maxEntries = 64;
    limits.maxRecords = 10000;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const char* name : kNames) {
        kmjpk::KsefReadResult result;
        const bool ok = kmjpk::ReadKsefBytes(name, bytes, result, limits);
        // A failed reading gives its message and keeps no records.
        if (ok == result.error.empty() && (ok || result.records.empty()))
            continue;
        __builtin_trap();
    }
    return 0;
}
