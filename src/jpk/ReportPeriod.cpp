/*
 * Validates and parses the report period read from the main window. The year and month check shows
 * at most one warning and names the control to focus. The year text becomes an integer, and the
 * carry-over text becomes hundredths or a warning.
 */
#include "jpk/ReportPeriod.h"

#include "base/AmountInput.h"
#include "session/AppGlobals.h"

namespace kmjpk {

int CheckReportPeriod(WindowHandle owner, const ReportPeriod& period)
{
    // The year is checked first and returns at once, so a bad year and a missing month together
    // show only the year's warning. A year of 0 gets the "not filled" wording, and any other
    // out-of-range year gets the "invalid" one.
    if (period.year < 1990 || period.year > 2200) {
        Ui().ShowMessage(owner, Globals().caption,
                         period.year == 0 ? u"Nie wypełniony: Rok ..." : u"Niepoprawny Rok ...",
                         MessageIcon::Warning);
        return kYearControl;
    }
    if (period.month < 1 || period.month > 12) {
        Ui().ShowMessage(owner, Globals().caption, u"Nie wybrany: Miesiąc ...", MessageIcon::Warning);
        return kMonthControl;
    }
    return 0;
}

int ParseYearText(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // The cap keeps value * 10 within long long. For example, " -2024x" gives -2024 and "abc"
        // gives 0.
        if (value > 1000000000LL)
            break; // far outside any year; the check refuses it anyway
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<int64_t> ParseCarryOverAmount(const std::u16string& text)
{
    // A blank field is not an error: it means no carry-over.
    if (IsBlankAmountInput(text))
        return 0;
    return ParseAmountInput(text);
}

bool ReadCarryOverAmount(WindowHandle owner, const ReportPeriod& period, int64_t& hundredths)
{
    const std::optional<int64_t> amount = ParseCarryOverAmount(period.carryOver);
    if (!amount) {
        Ui().ShowMessage(owner, Globals().caption, u"Niepoprawna kwota przeniesienia ...",
                         MessageIcon::Warning);
        return false;
    }
    // On failure `hundredths` is left unchanged.
    hundredths = *amount;
    return true;
}

} // namespace kmjpk
