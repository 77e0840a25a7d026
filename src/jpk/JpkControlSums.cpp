/*
 * Sums the register rows and invoices into the control totals with AmountSum, which carries any
 * overflow in its result instead of wrapping.
 */
#include "jpk/JpkControlSums.h"

#include "base/Text.h"

namespace kmjpk {
namespace {

// withoutFp skips rows marked FP: two rows with K_16 of 100 and 50, the second marked FP, give 100
// for JPK_V7M and 150 for JPK_VAT.
AmountSum OutputTax(const std::vector<SalesRow>& rows, bool withoutFp)
{
    AmountSum sum;
    for (const SalesRow& row : rows)
        if (!withoutFp || !row.fp)
            sum.Add(row.K(16)).Add(row.K(18)).Add(row.K(20));
    return sum;
}

} // namespace

AmountSum V7mOutputTax(const std::vector<SalesRow>& rows)
{
    return OutputTax(rows, true);
}

AmountSum VatOutputTax(const std::vector<SalesRow>& rows)
{
    return OutputTax(rows, false);
}

AmountSum InputTax(const std::vector<PurchaseRow>& rows)
{
    AmountSum sum;
    for (const PurchaseRow& row : rows)
        sum.Add(row.K(46));
    return sum;
}

AmountSum InvoiceGrossTotal(const std::vector<SalesInvoice>& invoices)
{
    AmountSum sum;
    for (const SalesInvoice& invoice : invoices)
        sum.Add(invoice.gross);
    return sum;
}

std::u16string SumOutOfRangeMessage(const char16_t* element)
{
    return FormatText(u"Suma %s przekracza zakres kwot, które można zapisać ...\nPlik nie został utworzony.",
                      element);
}

} // namespace kmjpk
