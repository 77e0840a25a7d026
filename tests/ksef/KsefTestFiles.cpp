/*
 * Writes the KSeF input files used by the import tests. MakeKsefNumber builds a number with its
 * CRC-8 checksum. MetadataJson, UpoXml and InvoiceXml render TestInvoice values as the metadata
 * JSON, the receipt XML and the invoice XML; fields that TestInvoice lacks get fixed text.
 * WriteZip packs named contents into an archive through libzip. The functions share no state and
 * take no call order. Failure is reported only by WriteZip, as a non-empty error string.
 */
#include "ksef/KsefTestFiles.h"

#include "ksef/KsefNumber.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kmjpk::test {

// The serial is cut to 48 bits and printed as 12 upper-case hex digits; serial 0x300 gives
// "000000000300". The checksum covers everything before the last hyphen, the hyphens included, and
// is printed as two upper-case hex digits. The tax number and the day are not checked, so invalid
// content still gets a correct checksum.
std::string MakeKsefNumber(const std::string& nip, const std::string& day, unsigned long long serial,
                           bool oldForm)
{
    // Wide enough for 12 hex digits and the terminator.
    char technical[32];
    std::snprintf(technical, sizeof technical, "%012llX", serial & 0xFFFFFFFFFFFFull);
    std::string data = nip + "-" + day + "-";
    if (oldForm)
        data += std::string(technical, 6) + "-" + std::string(technical + 6, 6);
    else
        data += technical;
    char check[4];
    std::snprintf(check, sizeof check, "%02X", KsefCrc8(data));
    return data + "-" + check;
}

namespace {

// Escapes only the quote and the backslash; every other byte, UTF-8 included, is copied as it is.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Turns only & and < into entities; only invoice numbers pass through it, while tax numbers and
// dates are written as they are.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

} // namespace

// Puts ",\n" before every entry except the first. A missing gross is written as 0, and an empty
// buyerNip gives an identifier of type None. Net and VAT are always 1.00 and 0.23. hasMore and
// isTruncated are false, so the reader sees one complete page.
std::string MetadataJson(const std::vector<TestInvoice>& invoices)
{
    std::string out = "{\n  \"invoices\": [";
    for (size_t i = 0; i < invoices.size(); ++i) {
        const TestInvoice& v = invoices[i];
        out += i ? ",\n" : "\n";
        out +=
            "    {\"ksefNumber\": " + JsonString(v.ksefNumber) +
            ", \"invoiceNumber\": " + JsonString(v.invoiceNumber) +
            ", \"issueDate\": " + JsonString(v.issueDate) +
            ", \"invoicingDate\": \"2026-02-10T10:00:00+01:00\", \"seller\": {\"nip\": " +
            JsonString(v.sellerNip) + ", \"name\": \"Sprzedawca\"}, \"buyer\": {\"identifier\": " +
            (v.buyerNip.empty() ? std::string("{\"type\": \"None\"}")
                                : "{\"type\": \"Nip\", \"value\": " + JsonString(v.buyerNip) + "}") +
            ", \"name\": \"Nabywca\"}, \"netAmount\": 1.00, \"vatAmount\": 0.23, \"grossAmount\": " +
            (v.gross ? *v.gross : std::string("0")) + ", \"currency\": " + JsonString(v.currency) +
            ", \"invoicingMode\": \"Online\", \"invoiceType\": \"Vat\", \"formCode\": {\"systemCode\": \"FA "
            "(3)\", "
            "\"schemaVersion\": \"1-0E\", \"value\": \"FA\"}, \"isSelfInvoicing\": false, \"hasAttachment\": "
            "false, \"invoiceHash\": \"mkht+3m5trnfxlTYhq3QFn74LkEO69MFNlsMAkCDSPA=\"}";
    }
    return out + "\n  ],\n  \"hasMore\": false,\n  \"isTruncated\": false\n}\n";
}

// `version` becomes the v4- suffix of the namespace. Only version 3 adds TrybWysylki to each
// document; the session, dates and hashes are fixed text.
std::string UpoXml(int version, const std::vector<TestInvoice>& invoices)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Potwierdzenie "
        "xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-" +
        std::to_string(version) +
        "\">\n\t<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>\n"
        "\t<NumerReferencyjnySesji>20260210-SE-0000000000-0000000000-00</NumerReferencyjnySesji>\n"
        "\t<Uwierzytelnienie><IdKontekstu><Nip>5252248481</Nip></IdKontekstu>"
        "<SkrotDokumentuUwierzytelniajacego>AA==</SkrotDokumentuUwierzytelniajacego></Uwierzytelnienie>\n"
        "\t<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>\n"
        "\t<KodFormularza>FA (3)</KodFormularza>\n";
    for (const TestInvoice& v : invoices) {
        out += "\t<Dokument>\n\t\t<NipSprzedawcy>" + v.sellerNip +
               "</NipSprzedawcy>\n\t\t<NumerKSeFDokumentu>" + v.ksefNumber +
               "</NumerKSeFDokumentu>\n\t\t<NumerFaktury>" + XmlEscape(v.invoiceNumber) +
               "</NumerFaktury>\n\t\t<DataWystawieniaFaktury>" + v.issueDate +
               "</DataWystawieniaFaktury>\n\t\t<DataPrzeslaniaDokumentu>2026-02-10T11:02:41.584+01:00"
               "</DataPrzeslaniaDokumentu>\n\t\t<DataNadaniaNumeruKSeF>2026-02-10T11:02:42.084+01:00"
               "</DataNadaniaNumeruKSeF>\n\t\t<SkrotDokumentu>AA==</SkrotDokumentu>\n";
        if (version == 3)
            out += "\t\t<TrybWysylki>Online</TrybWysylki>\n";
        out += "\t</Dokument>\n";
    }
    return out + "</Potwierdzenie>\n";
}

// Version 2 selects the FA (2) namespace and any other value selects FA (3); kodSystemowy and
// WariantFormularza use the number as given.
std::string InvoiceXml(int version, const TestInvoice& v)
{
    const std::string ns = version == 2 ? "http://crd.gov.pl/wzor/2023/06/29/12648/"
                                        : "http://crd.gov.pl/wzor/2025/06/25/13775/";
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura xmlns=\"" + ns +
        "\">\n  <Naglowek>\n    <KodFormularza kodSystemowy=\"FA (" + std::to_string(version) +
        ")\" wersjaSchemy=\"1-0E\">FA</KodFormularza>\n    <WariantFormularza>" + std::to_string(version) +
        "</WariantFormularza>\n    <DataWytworzeniaFa>2026-02-10T09:00:00Z</DataWytworzeniaFa>\n"
        "  </Naglowek>\n  <Podmiot1>\n    <DaneIdentyfikacyjne>\n      <NIP>" +
        v.sellerNip +
        "</NIP>\n      <Nazwa>Sprzedawca</Nazwa>\n    </DaneIdentyfikacyjne>\n  </Podmiot1>\n"
        "  <Podmiot2>\n    <DaneIdentyfikacyjne>\n";
    // With no buyer tax number, BrakID takes the place of NIP.
    out += v.buyerNip.empty() ? "      <BrakID>1</BrakID>\n" : "      <NIP>" + v.buyerNip + "</NIP>\n";
    out +=
        "      <Nazwa>Nabywca</Nazwa>\n    </DaneIdentyfikacyjne>\n  </Podmiot2>\n  <Fa>\n    <KodWaluty>" +
        v.currency + "</KodWaluty>\n    <P_1>" + v.issueDate + "</P_1>\n    <P_2>" +
        XmlEscape(v.invoiceNumber) + "</P_2>\n    <P_13_1>1.00</P_13_1>\n    <P_14_1>0.23</P_14_1>\n";
    // P_15 is written only when a gross is set, so tests can leave the amount out of an invoice.
    if (v.gross)
        out += "    <P_15>" + *v.gross + "</P_15>\n";
    return out + "    <RodzajFaktury>VAT</RodzajFaktury>\n  </Fa>\n</Faktura>\n";
}

std::string WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int code = 0;
    // ZIP_TRUNCATE replaces any archive already at `path`; on failure `code` carries the libzip
    // error code.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return "zip_open " + std::to_string(code);
    for (const auto& [name, content] : entries) {
        // Allocates at least one byte, so an empty entry never asks malloc for zero.
        void* copy = std::malloc(content.size() ? content.size() : 1);
        std::memcpy(copy, content.data(), content.size());
        // The last argument hands the copy to libzip, which frees it with the source.
        zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
        // When zip_file_add fails, the source still belongs to the caller, hence zip_source_free.
        // zip_discard then drops the archive without writing it.
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            const std::string error = zip_strerror(archive);
            zip_source_free(source);
            zip_discard(archive);
            return error;
        }
    }
    // A failed zip_close leaves the archive open, so it is discarded after the message is read.
    if (zip_close(archive) != 0) {
        const std::string error = zip_strerror(archive);
        zip_discard(archive);
        return error;
    }
    return "";
}

} // namespace kmjpk::test
