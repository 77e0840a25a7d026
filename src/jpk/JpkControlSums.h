#pragma once
// The control sums of the JPK documents, made from the rows as they are
// written, so that each control element equals the sum of the row elements
// its schema names for it. Amounts are signed 64-bit hundredths; a sum that
// would leave that range is reported as overflowed instead of wrapping, and
// the command stops rather than write a wrong total.

#include "jpk/JpkData.h"

#include <cstdint>
#include <vector>

namespace kmjpk {

// A sum of hundredths that notices when it leaves the 64-bit range; once
// overflowed it stays so.
class AmountSum
{
  public:
    AmountSum& Add(int64_t value)
    {
        m_overflowed = __builtin_add_overflow(m_value, value, &m_value) || m_overflowed;
        return *this;
    }
    AmountSum& Subtract(int64_t value)
    {
        m_overflowed = __builtin_sub_overflow(m_value, value, &m_value) || m_overflowed;
        return *this;
    }
    AmountSum& Add(const AmountSum& other)
    {
        m_overflowed = other.m_overflowed || m_overflowed;
        return Add(other.m_value);
    }
    bool Overflowed() const { return m_overflowed; }
    int64_t Value() const { return m_value; }

  private:
    int64_t m_value = 0;
    bool m_overflowed = false;
};

// PodatekNalezny of JPK_V7M: K_16 + K_18 + K_20 of the rows not marked FP
// (the other tax columns the schema names are written as 0).
AmountSum V7mOutputTax(const std::vector<SalesRow>& rows);
// PodatekNalezny of JPK_VAT: K_16 + K_18 + K_20 of every row (the schema
// knows no FP mark; K_24 .. K_39 are never written).
AmountSum VatOutputTax(const std::vector<SalesRow>& rows);
// PodatekNaliczony: the tax of every purchase row (K_43 in JPK_V7M, K_46 in
// JPK_VAT).
AmountSum InputTax(const std::vector<PurchaseRow>& rows);
// WartoscFaktur: P_15 of every invoice.
AmountSum InvoiceGrossTotal(const std::vector<SalesInvoice>& invoices);

// The message of a sum out of range, naming the element.
std::u16string SumOutOfRangeMessage(const char16_t* element);

} // namespace kmjpk
