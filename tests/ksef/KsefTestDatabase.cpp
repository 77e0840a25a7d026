/*
 * Builds the company database for the KSeF import tests and the import records that go with it.
 * CreateKsefTestDb creates the database with the current own tables and makes sure JPK_KSEF
 * exists. It then adds three customers and fourteen documents under the KsefDocumentId values, and
 * stores two known numbers and one OFF marker. KsefImportRecords derives its numbers from the same
 * tax-number helpers. Each record's seller, invoice number, date and amount therefore point at one
 * fixture document, or on purpose at none or several. Invoices strips the expectations off for the
 * file writers.
 */
#include "ksef/KsefTestDatabase.h"

#include "warehouse/WarehouseBuilder.h"

namespace kmjpk::test {

namespace wh = kmjpk::warehouse;

// Dereferences the nip of a default CompanyConfig, so that default must hold a value.
std::string KsefCompanyNip()
{
    return *wh::CompanyConfig{}.nip;
}

// `which` 1 and 2 give MakeNip(101) and MakeNip(102); the buyer uses 103, so `which` must stay 1
// or 2 to keep the parties distinct.
std::string KsefSupplierNip(int which)
{
    return wh::MakeNip(100 + static_cast<unsigned>(which));
}

std::string KsefBuyerNip()
{
    return wh::MakeNip(103);
}

std::string KnownNumberFs3()
{
    // Seller and day match FS 3/2026, issued 2026-02-05 by the company.
    return MakeKsefNumber(KsefCompanyNip(), "20260205", 0x300);
}

std::string KnownNumberKz1()
{
    // Seller and day match KZ 1 (K/13), issued 2026-02-09 by supplier 2.
    return MakeKsefNumber(KsefSupplierNip(2), "20260209", 0x1300);
}

std::string AddKsefTable(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string error = wh::QueryLines(
        path, "select count(*) from rdb$relations where rdb$relation_name = 'JPK_KSEF';", lines);
    if (!error.empty())
        return error;
    // A count other than "0" means the table is already there, and nothing is created. This keeps
    // the call harmless after CreateKsefTestDb and lets it be repeated.
    if (!lines.empty() && lines.front() != "0")
        return "";
    // The table as the own-tables upgrade to 1.5 creates it.
    return wh::RunSql(path, R"(create table "JPK_KSEF"
(
"DM_ID" int not null primary key,
"NumerKSeF" varchar(36),
"Znacznik" varchar(3),
"Zrodlo" varchar(255) not null,
"Zapisano" timestamp default current_timestamp not null,
constraint "CHK_JPK_KSEF_ZNACZNIK" check ("Znacznik" is null or "Znacznik" in ('OFF','BFK','DI')),
constraint "CHK_JPK_KSEF_JEDNO" check (("NumerKSeF" is null and "Znacznik" is not null) or ("NumerKSeF" is not null and "Znacznik" is null))
);
create unique index "IDX_JPK_KSEF_1" on "JPK_KSEF"("NumerKSeF");
commit;
)");
}

std::string CreateKsefTestDb(const std::string& path)
{
    wh::CompanyDbOptions options;
    options.ownTablesVersion = wh::kOwnTablesCurrent;
    options.jpkDane =
        wh::JpkDane{.name = "Hurtownia Testowa", .taxOfficeCode = "1471", .email = "biuro@example.pl"};
    std::string error = wh::CreateCompanyDb(path, options);
    // Runs only after creation succeeds; any error from either step is returned as is.
    if (error.empty())
        error = AddKsefTable(path);
    if (!error.empty())
        return error;

    wh::WarehouseScript script;
    script.Add(wh::Customer{.id = 1, .nip = KsefSupplierNip(1), .name1 = "Dostawca Pierwszy"});
    // Written with a prefix and hyphens: matching takes the digits only.
    const std::string s2 = KsefSupplierNip(2);
    // Groups the ten digits as 3-3-2-2 after "PL ", e.g. "PL ddd-ddd-dd-dd".
    script.Add(wh::Customer{.id = 2,
                            .nip = "PL " + s2.substr(0, 3) + "-" + s2.substr(3, 3) + "-" + s2.substr(6, 2) +
                                   "-" + s2.substr(8),
                            .name1 = "Dostawca Drugi"});
    script.Add(wh::Customer{.id = 3, .nip = KsefBuyerNip(), .name1 = "Odbiorca Sklep"});
    // Amounts are in hundredths, as the records show: 123.00 pairs with 12300. All documents share
    // the 23% rate.
    auto doc = [&](int id, const char* type, int number, const char* full, int customer, const char* issued,
                   long long gross) {
        wh::Document d;
        d.id = id;
        d.type = type;
        d.number = number;
        d.fullNumber = full;
        d.customer = customer;
        d.issued = issued;
        d.gross = gross;
        // Net is gross*100/123 with integer division, and VAT is the rest. 12300 gives 10000 +
        // 2300, and -2460 gives -2000 + -460. 5000 gives 4065 + 935, because the division
        // truncates.
        d.vat = {wh::VatSummary{wh::kRate23, gross * 100 / 123, gross - gross * 100 / 123}};
        script.Add(d);
    };
    // The pairs are laid out on purpose. FS 1 and KS 1 share a number and a day. FS 5 and KS 5
    // share a number but differ in day. FZ 2 and FZ 3 share a supplier and a day but differ in
    // amount. FZ 4 and FZ 5 are equal in supplier, day and amount.
    doc(kFs1, "FS", 1, "1/2026", 3, "2026-02-03", 12300);
    doc(kFs2, "FS", 2, "2/2026", 3, "2026-02-04", 24600);
    doc(kFs3Known, "FS", 3, "3/2026", 3, "2026-02-05", 12300);
    doc(kFs4Marker, "FS", 4, "4/2026", 3, "2026-02-06", 36900);
    doc(kKs1, "KS", 1, "1/2026", 3, "2026-02-03", -12300);
    doc(kFs5, "FS", 5, "5/2026", 3, "2026-02-07", 12300);
    doc(kKs5, "KS", 5, "5/2026", 3, "2026-02-08", -2460);
    doc(kFz1, "FZ", 1, "S1/100/2026", 1, "2026-02-05", 50000);
    doc(kFz2ByAmount, "FZ", 2, "internal-11", 1, "2026-02-06", 24600);
    doc(kFz3, "FZ", 3, "internal-12", 1, "2026-02-06", 10000);
    doc(kFz4, "FZ", 4, "X1", 2, "2026-02-07", 5000);
    doc(kFz5, "FZ", 5, "X2", 2, "2026-02-07", 5000);
    doc(kKz1Numbered, "KZ", 1, "K/13", 2, "2026-02-09", -5000);
    doc(kFs6, "FS", 6, "6/2026", 3, "2026-02-10", 12300);
    script.Raw("insert into \"JPK_KSEF\" (\"DM_ID\", \"NumerKSeF\", \"Zrodlo\") values (" +
               std::to_string(kFs3Known) + ", '" + KnownNumberFs3() + "', 'upo-styczen.xml');\n");
    script.Raw("insert into \"JPK_KSEF\" (\"DM_ID\", \"NumerKSeF\", \"Zrodlo\") values (" +
               std::to_string(kKz1Numbered) + ", '" + KnownNumberKz1() + "', 'ręcznie');\n");
    // Stores the marker with NumerKSeF left null, as CHK_JPK_KSEF_JEDNO requires for a row with a
    // marker.
    script.Raw("insert into \"JPK_KSEF\" (\"DM_ID\", \"Znacznik\", \"Zrodlo\") values (" +
               std::to_string(kFs4Marker) + ", 'OFF', 'ręcznie');\n");
    return script.Run(path);
}

std::vector<ExpectedRecord> KsefImportRecords()
{
    const std::string c = KsefCompanyNip(), s1 = KsefSupplierNip(1), s2 = KsefSupplierNip(2),
                      b = KsefBuyerNip();
    // Every new number carries day 20260211 whatever the invoice's issue date. The serials 0xE1 to
    // 0xED differ from one another and from those of the known numbers, so no two numbers clash in
    // IDX_JPK_KSEF_1.
    auto n = [](const std::string& nip, unsigned serial) { return MakeKsefNumber(nip, "20260211", serial); };
    std::string broken = n(c, 0xE14);
    // Flips the last checksum digit to another value ('0' becomes '1', anything else becomes '0'),
    // so the checksum is always wrong.
    broken[broken.size() - 1] = broken[broken.size() - 1] == '0' ? '1' : '0';
    return {
        // sales, the number with the type, another letter case and blanks
        {{n(c, 0xE1), "FS 1/2026", "2026-02-03", c, b, "123.00"}, kFs1, false},
        {{n(c, 0xE2), " fs  2/2026", "2026-02-04", c, b, "246.00"}, kFs2, false},
        // already known
        {{KnownNumberFs3(), "3/2026", "2026-02-05", c, b, "123.00"}, kFs3Known, false},
        // a marker gives way to the number
        {{n(c, 0xE4), "4/2026", "2026-02-06", c, b, "369.00"}, kFs4Marker, false},
        // FS 1/2026 and KS 1/2026 of the same day
        {{n(c, 0xE5), "1/2026", "2026-02-03", c, b, "123.00"}, 0, false},
        // FS 5/2026 and KS 5/2026: the issue date decides
        {{n(c, 0xE6), "5/2026", "2026-02-08", c, b, "-24.60"}, kKs5, false},
        // purchases: by number, then by date and amount, then ambiguous
        {{n(s1, 0xE7), "s1/100/2026", "2026-02-05", s1, c, "500.00"}, kFz1, false},
        {{n(s1, 0xE8), "ABC/7", "2026-02-06", s1, c, "246.00"}, kFz2ByAmount, true},
        {{n(s2, 0xE9), "Y/1", "2026-02-07", s2, c, "50.00"}, 0, false},
        // conflicting: the document has another number; the number belongs to another document
        {{n(s2, 0xEA), "K/13", "2026-02-09", s2, c, "-50.00"}, 0, false},
        {{KnownNumberKz1(), "6/2026", "2026-02-10", c, b, "123.00"}, 0, false},
        // not found
        {{n(c, 0xEC), "99/2026", "2026-02-10", c, b, "1.00"}, 0, false},
        {{n(wh::MakeNip(199), 0xED), "Z/1", "2026-02-10", wh::MakeNip(199), c, "1.00"}, 0, false},
        // invalid: wrong checksum
        {{broken, "7/2026", "2026-02-10", c, b, "1.00"}, 0, false},
    };
}

// Keeps the order, so entry i belongs to records[i].
std::vector<TestInvoice> Invoices(const std::vector<ExpectedRecord>& records)
{
    std::vector<TestInvoice> out;
    for (const ExpectedRecord& r : records)
        out.push_back(r.invoice);
    return out;
}

} // namespace kmjpk::test
