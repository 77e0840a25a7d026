#pragma once
// One invoice as a KSeF file tells of it, the common output of every reader.

#include <cstdint>
#include <optional>
#include <string>

namespace kmjpk {

struct KsefRecord
{
    std::string ksefNumber;    // checked (IsValidKsefNumber)
    std::string invoiceNumber; // as the issuer wrote it, UTF-8
    std::string issueDate;     // YYYY-MM-DD
    std::string sellerNip;     // digits only
    std::string buyerNip;      // digits only; empty when the buyer has no Polish tax number
    // Gross total in hundredths of a zloty; absent when the source has none
    // (receipts) or states it in another currency.
    std::optional<int64_t> gross;
    // Where the record came from: the file's name, "archive.zip/entry" for
    // a file inside an archive (the source stored with the number).
    std::string source;
};

} // namespace kmjpk
