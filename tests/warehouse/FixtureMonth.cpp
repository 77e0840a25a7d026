/*
 * Describes one month of warehouse data for a given year as a WarehouseScript: four customers, six
 * goods across the VAT rates, and sales, receipt, register and purchase documents, mostly in March
 * with a few dated February or April. Document lines and the KSeF rows refer to customers, goods
 * and documents by id. Alongside come a JpkDane with the company's header data, a JpkDane that
 * only switches the RS, SD and RZ registers on, a KSeF-shaped number ending in a checksum, and SQL
 * that links some documents to such numbers.
 */
#include "warehouse/FixtureMonth.h"

namespace kmjpk::warehouse {

WarehouseScript FixtureMonthScript(int year)
{
    const std::string y = std::to_string(year);
    // D joins the year to a month-day, so year 2025 and "03-05" give "2025-03-05". N appends the
    // year to a number prefix, so "1/03/" becomes "1/03/2025".
    auto D = [&](const char* monthDay) { return y + "-" + monthDay; };
    auto N = [&](const char* prefix) { return prefix + y; };
    WarehouseScript s;
    // The name holds <, > and &, characters that XML output has to escape, and the tax number is
    // written with dashes.
    s.Add(Customer{.id = 1,
                   .nip = "987-654-32-10",
                   .name1 = "Klient <Pierwszy> & Syn",
                   .address = "ul. Polna 1, 00-950 Warszawa"});
    s.Add(Customer{.id = 2, .name1 = "Jan", .name3 = "Nowak"}); // no tax number, no address
    s.Add(Customer{.id = 3, .nip = "5213017228", .name1 = "Dostawca Sp. z o.o."}); // no address
    s.Add(Customer{.id = 4, .nip = "7740001454", .name1 = "Sklep Bez Adresu"});
    s.Add(Goods{.id = 1, .name1 = "Towar A", .rate = kRate23});
    s.Add(Goods{.id = 2,
                .name1 = "Książka",
                .name2 = "szkolna",
                .description = "art. 43 ust. 1 pkt 1",
                .unit = kUnitPiece,
                .rate = kRateExempt});
    s.Add(Goods{.id = 3,
                .name1 = "Usługa medyczna",
                .description = "art. 113",
                .unit = kUnitService,
                .rate = kRateExempt});
    s.Add(Goods{.id = 4, .name1 = "Eksport", .rate = kRate0});
    s.Add(Goods{.id = 5, .name1 = "Chleb", .unit = kUnitKg, .rate = kRate5});
    s.Add(Goods{.id = 6, .name1 = "Obiad", .rate = kRate8});

    using L = DocumentLine;
    // On each line net equals quantity × unitNet / 10000, as in 25000 × 4000 / 10000 = 10000, with
    // VAT 2300 being 23% of it. The second line's code is lower case with a trailing space, unlike
    // the others.
    s.Add(Document{
        .id = 1,
        .type = "FS",
        .number = 1,
        .fullNumber = N("1/03/"),
        .customer = 1,
        .issued = D("03-05"),
        .sold = D("03-04"),
        .lines = {
            L{.goods = 1, .quantity = 25000, .unitNet = 4000, .net = 10000, .vat = 2300, .other = "GTU_12"},
            L{.goods = 4,
              .rate = kRate0,
              .quantity = 30000,
              .unitNet = 1000,
              .net = 3000,
              .other = "gtu_05 "},
            L{.goods = 1, .quantity = 10000, .unitNet = 1000, .net = 1000, .vat = 230, .other = "GTU_12"}}});
    // Only exempt lines and no sale date. 1250 × 16000 / 10000 gives the first line's net of 2000.
    s.Add(Document{
        .id = 2,
        .type = "FS",
        .number = 2,
        .fullNumber = N("2/03/"),
        .customer = 2,
        .issued = D("03-10"),
        .lines = {L{.goods = 2, .rate = kRateExempt, .quantity = 1250, .unitNet = 16000, .net = 2000},
                  L{.goods = 3,
                    .rate = kRateExempt,
                    .unit = kUnitService,
                    .quantity = 10000,
                    .unitNet = 5000,
                    .net = 5000},
                  L{.goods = 2, .rate = kRateExempt, .quantity = 10000, .unitNet = 500, .net = 500}}});
    // Sold to customer 4, which has a tax number but no address. The 8% line carries RO and the 5%
    // line is in kilograms.
    s.Add(Document{.id = 3,
                   .type = "FS",
                   .number = 3,
                   .fullNumber = N("3/03/"),
                   .customer = 4,
                   .issued = D("03-15"),
                   .sold = D("03-15"),
                   .lines = {L{.goods = 6,
                               .rate = kRate8,
                               .quantity = 20000,
                               .unitNet = 5000,
                               .net = 10000,
                               .vat = 800,
                               .other = "RO"},
                             L{.goods = 5,
                               .rate = kRate5,
                               .unit = kUnitKg,
                               .quantity = 15000,
                               .unitNet = 400,
                               .net = 600,
                               .vat = 30}}});
    // A receipt with FP: in the register as FP, out of the declaration sums.
    s.Add(Document{.id = 4,
                   .type = "KS",
                   .number = 1,
                   .fullNumber = N("1/"),
                   .customer = 1,
                   .issued = D("03-20"),
                   .lines = {L{.goods = 1,
                               .quantity = 10000,
                               .unitNet = 20000,
                               .net = 20000,
                               .vat = 4600,
                               .other = "RO FP GTU_06"}}});
    // RS and SD are switched off in JPK_DANE; April is another month.
    s.Add(Document{.id = 5,
                   .type = "RS",
                   .number = 1,
                   .customer = 1,
                   .issued = D("03-21"),
                   .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    // Added before id 6: ids are set explicitly and need not follow the order of Add calls.
    s.Add(Document{.id = 7,
                   .type = "SD",
                   .number = 1,
                   .fullNumber = N("SD/1/"),
                   .customer = 2,
                   .issued = D("03-25"),
                   .lines = {L{.goods = 5, .rate = kRate5, .unit = kUnitKg, .net = 2000, .vat = 100}}});
    // An April sale with no full number, outside the March documents.
    s.Add(Document{.id = 6,
                   .type = "FS",
                   .number = 4,
                   .customer = 1,
                   .issued = D("04-01"),
                   .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    // Purchases.
    s.Add(Document{.id = 11,
                   .type = "FZ",
                   .number = 1,
                   .fullNumber = N("F/100/"),
                   .customer = 3,
                   .issued = D("03-02"),
                   .received = D("03-03"),
                   .lines = {L{.goods = 1, .quantity = 100000, .unitNet = 3000, .net = 30000, .vat = 6900}}});
    // Issued in February but received in March.
    s.Add(Document{.id = 12,
                   .type = "FZ",
                   .number = 2,
                   .fullNumber = N("F/7/"),
                   .customer = 1,
                   .issued = D("02-26"),
                   .received = D("03-01"),
                   .lines = {L{.goods = 6, .rate = kRate8, .net = 10000, .vat = 800}}});
    // Issued in March but received in April.
    s.Add(Document{.id = 13,
                   .type = "FZ",
                   .number = 3,
                   .customer = 1,
                   .issued = D("03-29"),
                   .received = D("04-02"),
                   .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    // A zero-rated purchase whose VAT is given explicitly as 0.
    s.Add(Document{.id = 14,
                   .type = "KZ",
                   .number = 1,
                   .fullNumber = N("KZ/1/"),
                   .customer = 4,
                   .issued = D("03-15"),
                   .lines = {L{.goods = 4, .rate = kRate0, .net = 4000, .vat = 0}}});
    // RZ is switched off in JPK_DANE.
    s.Add(Document{.id = 15,
                   .type = "RZ",
                   .number = 1,
                   .fullNumber = N("RZ/1/"),
                   .customer = 2,
                   .issued = D("03-18"),
                   .lines = {L{.goods = 6, .rate = kRate8, .net = 5000, .vat = 400}}});
    return s;
}

// Fills only the company's address, tax office and contact fields, several with Polish letters.
// Every other field keeps its default.
JpkDane FixtureMonthJpkDane()
{
    JpkDane d;
    d.taxOfficeCode = "1471";
    d.countryCode = "PL";
    d.province = "łódzkie";
    d.county = "Łódź";
    d.commune = "Łódź";
    d.street = "Łąkowa";
    d.houseNumber = "12";
    d.flatNumber = "3";
    d.postOffice = "Łódź";
    d.email = "biuro@zuraw.pl";
    d.naturalPerson = 0;
    return d;
}

// Sets only the RS, SD and RZ switches, leaving every other field at its default.
JpkDane FixtureMonthAllRegisters()
{
    JpkDane d;
    d.rs = 1;
    d.sd = 1;
    d.rz = 1;
    return d;
}

// Joins the three parts with dashes and appends a dash and a checksum of two uppercase hex digits.
// For a 10-digit tax number, an 8-digit date and a 12-character part, that is 10+1+8+1+12+1+2 = 35
// characters.
std::string KsefNumber(const std::string& nip, const std::string& date, const std::string& technical)
{
    const std::string data = nip + "-" + date + "-" + technical;
    unsigned crc = 0;
    // Each byte is XORed into crc and shifted left eight times, XORing 0x07 whenever the top bit
    // is set and masking to 8 bits, so crc stays within 0 to 255.
    for (unsigned char c : data) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    static const char kHex[] = "0123456789ABCDEF";
    // Writes the high four bits of crc first, then the low four.
    return data + "-" + kHex[crc >> 4] + kHex[crc & 15];
}

std::string FixtureMonthKsefRows(int year)
{
    const std::string y = std::to_string(year);
    // An empty number or marker becomes SQL null. Non-empty values and the source are written
    // inside single quotes as given.
    auto row = [](int document, const std::string& number, const std::string& marker, const char* source) {
        return "insert into JPK_KSEF(\"DM_ID\", \"NumerKSeF\", \"Znacznik\", \"Zrodlo\") values(" +
               std::to_string(document) + ", " + (number.empty() ? "null" : "'" + number + "'") + ", " +
               (marker.empty() ? "null" : "'" + marker + "'") + ", '" + source + "');\n";
    };
    std::string sql;
    // FS 1: sent to KSeF by the company (its own tax number).
    sql += row(1, KsefNumber("5252248481", y + "0305", "0100001AF629"), "", "faktury_marzec.json");
    // FZ F/100: the supplier's invoice, from the supplier's tax number.
    sql += row(11, KsefNumber("5213017228", y + "0302", "01000023B4C1"), "", "zakupy.zip");
    // FZ F/7: issued while KSeF was down, marked by hand.
    sql += row(12, "", "OFF", "ręcznie");
    // FS 4 of April: another month, never asked for.
    sql += row(6, KsefNumber("5252248481", y + "0401", "0100002C11D0"), "", "faktury_kwiecien.json");
    // Ends the script with a commit after the four inserts.
    sql += "commit;\n";
    return sql;
}

} // namespace kmjpk::warehouse
