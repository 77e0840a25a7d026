// The large company database the benchmarks time the JPK commands on. The
// documents are made inside the engine (EXECUTE BLOCK, in chunks with a
// commit between them) because a script of a million single INSERTs through
// isql-fb would take longer than the benchmarks themselves.

#include "warehouse/WarehouseBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

namespace kmjpk::warehouse {

namespace {

constexpr int kBenchCustomers = 500;
constexpr int kBenchGoods = 60;
constexpr int kChunk = 5000;
// Bump when the generated contents change, so cached databases are rebuilt.
constexpr int kBenchFormat = 2;

int DaysInMonthOf(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

std::string Date(int year, int month, int day)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// VAT rate of goods item `id`: mostly 23 %, some 8 %, 5 %, zero-rated and
// exempt.
int GoodsRate(int id)
{
    switch (id % 10) {
    case 6:
    case 7:
        return kRate8;
    case 8:
        return kRate5;
    case 9:
        return id % 20 == 9 ? kRate0 : kRateExempt;
    default:
        return kRate23;
    }
}

// One EXECUTE BLOCK making documents first..last (ids and numbers alike) of
// one side. Sales: FS, every 20th KS, every 20th (offset 10) RS, every 50th
// (offset 25) SD. Purchases: FZ, KZ, RZ likewise. Two to four lines each
// (three on average); every sixth line carries a GTU code, a few documents FP
// or RO.
//
// `step` 1 gives document i the id i + idOffset; another step (coprime to
// `count`) spreads the ids over the side's range against the numbers, as in
// books where documents were entered late, imported or renumbered. The VAT
// summary is then made once for all documents (see CreateBenchCompanyDb).
std::string DocumentBlock(bool sales, int first, int last, int idOffset, int count, long long step, int year,
                          int month)
{
    const std::string firstDay = "'" + Date(year, month, 1) + "'";
    const int days = DaysInMonthOf(year, month);
    std::string typeCase =
        sales ? "CASE WHEN MOD(i, 20) = 0 THEN 'KS' WHEN MOD(i, 20) = 10 THEN 'RS' "
                "WHEN MOD(i, 50) = 25 THEN 'SD' ELSE 'FS' END"
              : "CASE WHEN MOD(i, 20) = 0 THEN 'KZ' WHEN MOD(i, 20) = 10 THEN 'RZ' ELSE 'FZ' END";
    std::string sql;
    // isql-fb needs another terminator around a block with statements in it.
    sql += "SET TERM ^ ;\n";
    sql += "EXECUTE BLOCK AS\n"
           "DECLARE i INTEGER; DECLARE k INTEGER; DECLARE n INTEGER; DECLARE doc INTEGER;\n"
           "DECLARE typ VARCHAR(3); DECLARE d DATE; DECLARE towar INTEGER; DECLARE stawka INTEGER;\n"
           "DECLARE procent NUMERIC(5,2); DECLARE ilosc NUMERIC(18,4); DECLARE cena NUMERIC(18,2);\n"
           "DECLARE netto NUMERIC(18,2); DECLARE vat NUMERIC(18,2); DECLARE s_netto NUMERIC(18,2);\n"
           "DECLARE s_vat NUMERIC(18,2); DECLARE inne VARCHAR(100); DECLARE jm INTEGER;\n"
           "BEGIN\n";
    sql += "  i = " + std::to_string(first) + ";\n";
    sql += "  WHILE (i <= " + std::to_string(last) + ") DO BEGIN\n";
    if (step == 1)
        sql += "    doc = i + " + std::to_string(idOffset) + ";\n";
    else
        sql += "    doc = " + std::to_string(idOffset + 1) + " + MOD(CAST(i - 1 AS BIGINT) * " +
               std::to_string(step) + ", " + std::to_string(count) + ");\n";
    sql += "    typ = " + typeCase + ";\n";
    sql += "    d = DATEADD(MOD(i * 7, " + std::to_string(days) + ") DAY TO DATE " + firstDay + ");\n";
    sql += "    INSERT INTO DOKUMENTY_MAGAZYNOWE (DM_ID, DM_TYP, DM_NUMER, DM_NUMER_CALY, DM_KLIENT, "
           "DM_DATA_WYSTAWIENIA, DM_DATA_ZAKUPU_SPRZEDAZY, DM_DATA_WPLYWU) VALUES (:doc, :typ, :i, "
           ":i || '/" +
           std::to_string(month) + "/" + std::to_string(year) + "', 1 + MOD(:i * 17, " +
           std::to_string(kBenchCustomers) + "), :d, :d, " + (sales ? "NULL" : ":d") + ");\n";
    sql += "    n = 2 + MOD(i, 3); k = 1; s_netto = 0; s_vat = 0;\n"
           "    WHILE (k <= n) DO BEGIN\n";
    sql += "      towar = 1 + MOD(i * 7 + k * 13, " + std::to_string(kBenchGoods) + ");\n";
    sql += "      SELECT TW_STAWKA_VAT, TW_JEDNOSTKA FROM TOWARY WHERE TW_ID = :towar INTO :stawka, :jm;\n"
           "      SELECT SV_STAWKA FROM STAWKI_VAT WHERE SV_ID = :stawka INTO :procent;\n"
           "      ilosc = 1 + MOD(i + k, 10);\n"
           "      cena = 10 + MOD(i * 31 + k * 17, 5000) / 100.00;\n"
           "      netto = ilosc * cena;\n"
           "      vat = ROUND(netto * procent / 100, 2);\n"
           "      inne = CASE WHEN MOD(i + k, 6) = 0 THEN 'GTU_' || LPAD(1 + MOD(i, 13), 2, '0')\n"
           "                  WHEN MOD(i, 97) = 0 AND k = 1 THEN 'FP'\n"
           "                  WHEN MOD(i, 89) = 0 AND k = 1 THEN 'RO' ELSE NULL END;\n"
           "      INSERT INTO POZYCJE_DOKUMENTOW_MAGAZYNOWYCH (PM_DOKUMENT_MAGAZYNOWY, PM_LP, PM_TOWAR, "
           "PM_STAWKA_VAT, PM_JEDNOSTKA, PM_ILOSC, PM_NETTO_R, PM_BRUTTO_R, PM_W_NETTO_R, PM_W_VAT_R, "
           "PM_W_BRUTTO_R, PM_INNE) VALUES (:doc, :k, :towar, :stawka, :jm, :ilosc, :cena, "
           "ROUND(:cena * (100 + :procent) / 100, 2), :netto, :vat, :netto + :vat, :inne);\n"
           "      s_netto = s_netto + netto; s_vat = s_vat + vat;\n"
           "      k = k + 1;\n"
           "    END\n"
           "    UPDATE DOKUMENTY_MAGAZYNOWE SET DM_NETTO_R = :s_netto, DM_VAT_R = :s_vat, "
           "DM_BRUTTO_R = :s_netto + :s_vat WHERE DM_ID = :doc;\n"
           "    i = i + 1;\n"
           "  END\n"
           "END^\n"
           "SET TERM ; ^\n";
    if (step != 1) {
        sql += "COMMIT;\n";
        return sql;
    }
    // The VAT summary of the chunk's documents, one row per document and rate.
    sql += "INSERT INTO PODSUMOWANIE_VAT (PV_DOKUMENT_MAGAZYNOWY, PV_STAWKA_VAT, PV_NETTO_R, PV_VAT_R, "
           "PV_BRUTTO_R) "
           "SELECT PM_DOKUMENT_MAGAZYNOWY, PM_STAWKA_VAT, SUM(PM_W_NETTO_R), SUM(PM_W_VAT_R), "
           "SUM(PM_W_BRUTTO_R) "
           "FROM POZYCJE_DOKUMENTOW_MAGAZYNOWYCH WHERE PM_DOKUMENT_MAGAZYNOWY BETWEEN " +
           std::to_string(first + idOffset) + " AND " + std::to_string(last + idOffset) +
           " GROUP BY PM_DOKUMENT_MAGAZYNOWY, PM_STAWKA_VAT;\n";
    sql += "COMMIT;\n";
    return sql;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A step coprime to `count` near 0.618 of it: consecutive numbers get ids
// far apart, in no order.
long long ShuffleStep(int count)
{
    long long step = std::max<long long>(2, count * 618LL / 1000);
    while (std::gcd(step, static_cast<long long>(count)) != 1)
        ++step;
    return count > 2 ? step : 1;
}

std::string CreateBenchCompanyDb(const std::string& path, int count, int year, int month, bool shuffledIds)
{
    if (count < 1 || month < 1 || month > 12 || year < 1990 || year > 2200)
        return "bad arguments for the bench database";
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path marker(path + ".params");
    const std::string params = "format=" + std::to_string(kBenchFormat) + " count=" + std::to_string(count) +
                               " year=" + std::to_string(year) + " month=" + std::to_string(month) +
                               " own=" + std::to_string(kOwnTablesCurrent) +
                               (shuffledIds ? " shuffled" : "") + "\n";
    std::error_code ec;
    if (fs::exists(target, ec) && ReadText(marker) == params)
        return {};

    // Built under a temporary name and renamed at the end, so an interrupted
    // build is never taken for a finished one.
    const std::string building = path + ".building";
    fs::remove(building, ec);
    fs::remove(marker, ec);

    CompanyDbOptions options;
    options.ownTablesVersion = kOwnTablesCurrent;
    JpkDane dane;
    dane.name = "Hurtownia Testowa Sp. z o.o.";
    dane.taxOfficeCode = "1471";
    dane.email = "ksiegowosc@hurtownia-testowa.pl";
    dane.province = "mazowieckie";
    dane.county = "warszawski zachodni";
    dane.commune = "Ożarów Mazowiecki";
    dane.street = "Poznańska";
    dane.houseNumber = "129";
    dane.postOffice = "Ożarów Mazowiecki";
    dane.rs = 1;
    dane.sd = 1;
    dane.rz = 1;
    options.jpkDane = dane;
    if (std::string error = CreateCompanyDb(building, options); !error.empty()) {
        fs::remove(building, ec);
        return error;
    }

    WarehouseScript rows;
    for (int id = 1; id <= kBenchCustomers; ++id) {
        Customer c;
        c.id = id;
        c.nip = MakeNip(static_cast<unsigned>(100000 + id));
        c.name1 = "Przedsiębiorstwo Handlowe nr " + std::to_string(id) + " Sp. z o.o.";
        c.address = "ul. Źródlana " + std::to_string(1 + id % 120) + ", 00-" +
                    std::to_string(100 + id % 900) + " Warszawa";
        rows.Add(c);
    }
    for (int id = 1; id <= kBenchGoods; ++id) {
        Goods g;
        g.id = id;
        g.name1 = "Towar handlowy " + std::to_string(id);
        g.name2 = id % 3 == 0 ? std::optional<std::string>("opakowanie zbiorcze") : std::nullopt;
        g.rate = GoodsRate(id);
        g.unit = id % 4 == 0 ? kUnitKg : kUnitPiece;
        if (*g.rate == kRateExempt)
            g.description =
                id % 40 == 19 ? "art. 113 ust. 1 ustawy o VAT" : "art. 43 ust. 1 pkt 18 ustawy o VAT";
        rows.Add(g);
    }
    rows.Raw("SET GENERATOR GEN_KLIENCI TO " + std::to_string(kBenchCustomers) + ";");
    rows.Raw("SET GENERATOR GEN_TOWARY TO " + std::to_string(kBenchGoods) + ";");
    rows.Raw("COMMIT;");
    const long long step = shuffledIds ? ShuffleStep(count) : 1;
    for (int first = 1; first <= count; first += kChunk) {
        const int last = std::min(count, first + kChunk - 1);
        rows.Raw(DocumentBlock(true, first, last, 0, count, step, year, month));
        rows.Raw(DocumentBlock(false, first, last, count, count, step, year, month));
    }
    if (step != 1)
        rows.Raw(
            "INSERT INTO PODSUMOWANIE_VAT (PV_DOKUMENT_MAGAZYNOWY, PV_STAWKA_VAT, PV_NETTO_R, PV_VAT_R, "
            "PV_BRUTTO_R) SELECT PM_DOKUMENT_MAGAZYNOWY, PM_STAWKA_VAT, SUM(PM_W_NETTO_R), SUM(PM_W_VAT_R), "
            "SUM(PM_W_BRUTTO_R) FROM POZYCJE_DOKUMENTOW_MAGAZYNOWYCH GROUP BY PM_DOKUMENT_MAGAZYNOWY, "
            "PM_STAWKA_VAT;\nCOMMIT;");
    rows.Raw("SET GENERATOR GEN_DOKUMENTY_MAGAZYNOWE TO " + std::to_string(2 * count) + ";");
    if (std::string error = rows.Run(building); !error.empty()) {
        fs::remove(building, ec);
        return error;
    }

    fs::rename(building, target, ec);
    if (ec)
        return "cannot rename " + building + ": " + ec.message();
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << params;
    if (!out)
        return "cannot write " + marker.string();
    return {};
}

} // namespace kmjpk::warehouse
