#pragma once
// The fixture month of the JPK tests, March 2021: sales of every kind the
// registers know, purchases dated by receipt or by issue, customers without
// tax number or address, exempt goods with their legal basis, GTU/FP/RO
// markers. The JPK files written from it are the references kept in
// tests/data/jpk; the report tests compare their figures with them.

#include "warehouse/WarehouseBuilder.h"

namespace kmjpk::warehouse {

// The documents, customers and goods of the month.
WarehouseScript FixtureMonthScript();
// The company's JPK_DANE record (complete, with a valid tax-office code).
JpkDane FixtureMonthJpkDane();

} // namespace kmjpk::warehouse
