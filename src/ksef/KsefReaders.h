#pragma once
// Readers of the files KSeF gives: the JSON of an invoice metadata query or
// the _metadata.json of an export package, receipts (UPO v4-2 and v4-3), the
// e-invoices themselves (FA (2), FA (3)) named {ksefNumber}.xml, and ZIP
// archives and folders of such files.
//
// The files come from outside and are read as untrusted: each is bounded in
// size before it is read, archives are bounded in entries and in unpacked
// bytes, XML is parsed without the network, without entity expansion and
// refused when it carries a document type declaration. A file that cannot
// be read ends the whole reading with one message naming the file, so a
// caller stores nothing from a half-read set. Records whose KSeF number or
// other required field is wrong do not end the reading: they are counted as
// invalid and described.
//
// Widget-free; used by the window's dialog and the batch tool alike.

#include "ksef/KsefRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kmjpk {

struct KsefLimits
{
    uint64_t maxFileBytes = 512ull << 20;     // one file, or one entry of an archive unpacked
    uint64_t maxArchiveBytes = 4096ull << 20; // all entries of one archive unpacked
    uint64_t maxEntries = 100000;             // entries of one archive, files of one folder
    uint64_t maxRecords = 2000000;            // records of the whole reading
};

struct KsefReadResult
{
    std::vector<KsefRecord> records; // valid ones, in reading order
    int invalid = 0;
    std::vector<std::string> invalidLines; // "source: what is wrong" per invalid record
    int files = 0;                         // files read (entries of archives included)
    // Empty when everything could be read; otherwise the one message, naming
    // the file, and `records` must not be stored.
    std::u16string error;
};

// Called after each file with the number of files read so far; answering
// false stops the reading (error "Przerwano.").
using KsefReadProgress = std::function<bool(int files, const std::string& name)>;

// Reads files, archives and folders (paths in UTF-8). A folder contributes its
// *.json, *.xml and *.zip files (not its sub-folders), in name order. A file
// named on its own is recognised by its content. False with result.error set
// when something could not be read.
bool ReadKsefFiles(const std::vector<std::string>& paths, KsefReadResult& result,
                   const KsefLimits& limits = {}, const KsefReadProgress& progress = {});

// The content of one file already in memory; `name` is what messages and the
// stored source call it. The kind is told by the content. Used by the fuzz
// program.
bool ReadKsefBytes(const std::string& name, std::string_view bytes, KsefReadResult& result,
                   const KsefLimits& limits = {});

// Tax number digits of a text ("PL 525-224-84-81" -> "5252248481").
std::string NipDigits(std::string_view text);

} // namespace kmjpk
