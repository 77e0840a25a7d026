#pragma once
// KSeF files written by the tests in each of the formats the readers take:
// the metadata JSON, receipts v4-2 and v4-3, FA (2) and FA (3) invoices and
// ZIP archives of them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kmjpk::test {

struct TestInvoice
{
    std::string ksefNumber;
    std::string invoiceNumber;
    std::string issueDate; // YYYY-MM-DD
    std::string sellerNip;
    std::string buyerNip;             // empty: a buyer without a Polish tax number
    std::optional<std::string> gross; // "123.45"
    std::string currency = "PLN";
};

// A KSeF number with the right checksum for the seller, the day (YYYYMMDD)
// and a serial; `oldForm` gives the 36-character form.
std::string MakeKsefNumber(const std::string& nip, const std::string& day, unsigned long long serial,
                           bool oldForm = false);

std::string MetadataJson(const std::vector<TestInvoice>& invoices);
// version 2 or 3
std::string UpoXml(int version, const std::vector<TestInvoice>& invoices);
std::string InvoiceXml(int version, const TestInvoice& invoice);

// Writes a ZIP archive of (name, content) entries; "" or the error.
std::string WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace kmjpk::test
