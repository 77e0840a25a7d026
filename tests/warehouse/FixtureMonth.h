#pragma once
// The fixture month of the JPK tests, March 2021: sales of every kind the
// registers know, purchases dated by receipt or by issue, customers without
// tax number or address, exempt goods with their legal basis, GTU/FP/RO
// markers. The JPK files written from it are the references kept in
// tests/data/jpk; the report tests compare their figures with them.
//
// The same month moved to a later year is the fixture of the later file
// versions: with every register switched on (RS, SD and RZ are off in the
// 2021 references) and the KSeF data of the month stored, its rows cover
// every rule of the KSeF markers: a stored number (FS 1, FZ F/100), a marker
// set by hand (FZ F/7: OFF), documents that are no invoices (RS, SD, RZ,
// and FS 3 of kind RO) and invoices without a number (FS 2, the FP receipt
// KS 1, KZ 1).

#include "warehouse/WarehouseBuilder.h"

#include <string>

namespace kmjpk::warehouse {

// The documents, customers and goods of March of `year`.
WarehouseScript FixtureMonthScript(int year = 2021);
// The company's JPK_DANE record (complete, with a valid tax-office code).
JpkDane FixtureMonthJpkDane();
// Switches RS, SD and RZ on as well (applied after FixtureMonthJpkDane).
JpkDane FixtureMonthAllRegisters();
// The month's rows of JPK_KSEF (the table must exist): stored KSeF numbers
// and a marker set by hand.
std::string FixtureMonthKsefRows(int year);
// A valid KSeF number: the tax number, the date "YYYYMMDD", 12 hex digits
// of the technical part, and the CRC-8 (polynomial 0x07) of all that.
std::string KsefNumber(const std::string& nip, const std::string& date, const std::string& technical);

} // namespace kmjpk::warehouse
