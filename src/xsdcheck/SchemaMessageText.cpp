/*
 * Turns libxml2's English schema and parser messages into short Polish text with the element and
 * attribute at fault. TranslateSchemaMessage first peels off the "Element '…'" and optional ",
 * attribute '…'" lead, keeping local names only, then matches the rest against known message
 * forms. Facet messages go to FacetText, atomic-type messages to AtomicTypeText, and content-model
 * messages to ExpectedNames. Anything unrecognised is passed on with a generic prefix. The element
 * name also picks more specific wording for tax numbers, document numbers and dates, and every
 * quoted value is shortened by Quoted.
 */
#include "xsdcheck/SchemaMessageText.h"

#include "platform/CodePage.h"

#include <string_view>
#include <vector>

namespace kmjpk {

namespace {

// Counted in UTF-16 units after conversion: a 70-unit value is shown as its first 60 units
// followed by an ellipsis.
constexpr size_t kMaxQuoted = 60; // longer values are cut in the message

// Text after `prefix` at the start of `s`, or npos.
bool StartsWith(std::string_view s, std::string_view prefix)
{
    // substr clamps to the end of s, so a string shorter than the prefix simply compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// A name as libxml2 writes it ("{namespace}Local" or "prefix:Local") without
// namespace and prefix.
std::string LocalName(std::string_view qname)
{
    // The brace is cut first so that colons inside a namespace are gone before the prefix colon is
    // looked for: "{ns}P_5A" and "tns:P_5A" both give "P_5A".
    size_t brace = qname.rfind('}');
    if (brace != std::string_view::npos)
        qname.remove_prefix(brace + 1);
    size_t colon = qname.rfind(':');
    if (colon != std::string_view::npos)
        qname.remove_prefix(colon + 1);
    return std::string(qname);
}

// The quoted texts of a message in order: 'a', 'b' ... (values may contain
// quotes themselves only in the last position before a known tail, which is
// good enough for messages that are shown to a person).
std::vector<std::string> QuotedParts(std::string_view s)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < s.size()) {
        // Quotes are paired left to right, and an unmatched last quote ends the scan: "'a' x 'b'
        // 'c" gives a and b.
        size_t open = s.find('\'', pos);
        if (open == std::string_view::npos)
            break;
        size_t close = s.find('\'', open + 1);
        if (close == std::string_view::npos)
            break;
        parts.emplace_back(s.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return parts;
}

// The value between "The value '" and the given tail ("' is not ..."), so a
// value with a quote in it is kept whole.
std::string ValueBefore(std::string_view s, std::string_view lead, std::string_view tail)
{
    // An empty result means either a missing lead or an empty value; callers treat both as an
    // empty value.
    if (!StartsWith(s, lead))
        return {};
    s.remove_prefix(lead.size());
    // With no tail found, everything after the lead is taken as the value.
    size_t end = s.find(tail);
    return std::string(s.substr(0, end == std::string_view::npos ? s.size() : end));
}

std::u16string Quoted(const std::string& utf8)
{
    // The conversion happens before the length check, so a cut never splits a UTF-8 sequence.
    std::u16string v = Utf8ToUtf16(utf8);
    if (v.size() > kMaxQuoted)
        v = v.substr(0, kMaxQuoted) + u"…";
    return u"'" + v + u"'";
}

std::u16string U(const std::string& utf8)
{
    return Utf8ToUtf16(utf8);
}

// These elements get NIP wording (10 digits) instead of the generic one.
bool IsTaxNumberElement(const std::string& e)
{
    return e == "NIP" || e == "NrKontrahenta" || e == "NrDostawcy" || e == "P_5A" || e == "P_5B" ||
           e == "NrId";
}

bool IsDocumentNumberElement(const std::string& e)
{
    return e == "DowodSprzedazy" || e == "DowodZakupu" || e == "P_2A" || e == "P_2B";
}

bool IsDateElement(const std::string& e)
{
    // rfind at position 0 is a prefix test, so any element whose name begins with "Data" counts as
    // a date.
    return e.rfind("Data", 0) == 0 || e == "P_1" || e == "P_6";
}

// "( {ns}A, {ns}B )" -> "A, B"
std::u16string ExpectedNames(std::string_view s)
{
    // The first "( " and the last " )" bound the list, so parentheses inside the names do not end
    // it early.
    size_t open = s.find("( ");
    size_t close = s.rfind(" )");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    std::string_view list = s.substr(open + 2, close - open - 2);
    std::u16string out;
    size_t pos = 0;
    // The loop uses <= so the item after the last comma is still read; empty items are skipped: "(
    // {ns}A, {ns}B )" gives "A, B".
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        std::string_view item =
            list.substr(pos, comma == std::string_view::npos ? list.size() - pos : comma - pos);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (!item.empty()) {
            if (!out.empty())
                out += u", ";
            out += U(LocalName(item));
        }
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    return out;
}

std::u16string AtomicTypeText(const std::string& element, const std::string& value, std::string_view type)
{
    std::string t = LocalName(type);
    std::u16string what;
    // Order matters: date types are tested before numbers, and "Time"/"Czas" within a date type
    // asks for the time as well.
    if (t.find("date") != std::string::npos || t.find("Data") != std::string::npos) {
        what = t.find("Time") != std::string::npos || t.find("Czas") != std::string::npos
                   ? u"poprawną datą z godziną (RRRR-MM-DDTGG:MM:SS)"
                   : u"poprawną datą (RRRR-MM-DD)";
    } else if (t.find("decimal") != std::string::npos || t.find("Kwot") != std::string::npos) {
        what = u"poprawną kwotą (liczba z kropką dziesiętną)";
    } else if (t.find("nteger") != std::string::npos || t == "int" || t == "byte" || t == "short" ||
               t == "long" || t.find("Calkowity") != std::string::npos ||
               t.find("Naturalny") != std::string::npos) {
        what = u"liczbą całkowitą";
    } else if (t == "gYear" || t == "TRok") {
        what = u"poprawnym rokiem";
    } else if (IsTaxNumberElement(element)) {
        what = u"poprawnym numerem NIP";
    } else {
        what = u"wartością dozwoloną w tym miejscu";
    }
    if (value.empty())
        return u"wartość jest pusta, a powinna być " + what;
    return u"wartość " + Quoted(value) + u" nie jest " + what;
}

std::u16string FacetText(const std::string& element, std::string_view facet, std::string_view detail)
{
    // For the range and digit facets the first quoted part is the value and the last is the limit;
    // with fewer than two parts the limit is empty.
    std::vector<std::string> q = QuotedParts(detail);
    if (facet == "enumeration") {
        // The value is cut at the known tail rather than at the next quote, so a value containing
        // a quote stays whole.
        std::string value = ValueBefore(detail, "The value '", "' is not an element of the set");
        // The tax office, country and currency codes get wording about the official list instead
        // of "allowed values".
        if (element == "KodUrzedu")
            return u"kod urzędu skarbowego " + Quoted(value) + u" nie występuje w urzędowym wykazie urzędów";
        if (element.find("KodKraju") != std::string::npos || element == "KodWaluty")
            return u"kod " + Quoted(value) + u" nie występuje w urzędowym wykazie kodów";
        if (value.empty())
            return u"wartość jest pusta, a musi być jedną z dozwolonych wartości";
        return u"wartość " + Quoted(value) + u" nie jest jedną z dozwolonych wartości";
    }
    if (facet == "pattern") {
        std::string value = ValueBefore(detail, "The value '", "' is not accepted by the pattern");
        if (value.empty())
            return u"wartość jest pusta";
        if (IsTaxNumberElement(element))
            return u"wartość " + Quoted(value) +
                   u" nie jest poprawnym numerem NIP (10 cyfr, bez liter i kresek)";
        if (IsDateElement(element))
            return u"wartość " + Quoted(value) + u" nie jest poprawną datą (RRRR-MM-DD)";
        return u"wartość " + Quoted(value) + u" nie ma wymaganej postaci";
    }
    if (facet == "minLength" || facet == "length" || facet == "maxLength") {
        // "The value '<v>' has a length of '<n>'; this ... length of '<m>'."
        constexpr std::string_view kHas = "' has a length of '";
        // Taken from the right, so a value that itself contains the marker text is not mistaken
        // for it.
        size_t has = detail.rfind(kHas);
        std::string value = ValueBefore(detail, "The value '", kHas);
        // The offset points at the quote that opens the length, so the quoted parts are the length
        // and then the limit. For "The value 'ABC' has a length of '3'; … length of '2'." this
        // gives have 3 and limit 2, and the maxLength text reads "wartość 'ABC' jest za długa: 3
        // znaków, dozwolone najwyżej 2".
        std::vector<std::string> tail =
            QuotedParts(has == std::string_view::npos ? detail : detail.substr(has + kHas.size() - 1));
        std::string have = tail.size() >= 1 ? tail[0] : "";
        std::string limit = tail.size() >= 2 ? tail[1] : "";
        // A length of 0 means the element is empty, which gets its own wording, naming what is
        // missing where the element says.
        if (have == "0") {
            if (IsDocumentNumberElement(element))
                return u"brak numeru dokumentu (wartość jest pusta)";
            if (IsTaxNumberElement(element))
                return u"brak numeru NIP (wartość jest pusta)";
            return u"wartość jest pusta";
        }
        std::u16string subject = value.empty() ? std::u16string(u"wartość") : u"wartość " + Quoted(value);
        if (facet == "maxLength")
            return subject + u" jest za długa: " + U(have) + u" znaków, dozwolone najwyżej " + U(limit);
        if (facet == "minLength")
            return subject + u" jest za krótka: " + U(have) + u" znaków, wymagane co najmniej " + U(limit);
        // What remains is the exact "length" facet.
        return subject + u" ma " + U(have) + u" znaków, wymagane dokładnie " + U(limit);
    }
    if (facet == "minInclusive" || facet == "minExclusive") {
        std::string limit = q.size() >= 2 ? q.back() : "";
        return u"wartość " + Quoted(q.empty() ? "" : q[0]) + u" jest za mała (najmniejsza dozwolona: " +
               U(limit) + u")";
    }
    if (facet == "maxInclusive" || facet == "maxExclusive") {
        std::string limit = q.size() >= 2 ? q.back() : "";
        return u"wartość " + Quoted(q.empty() ? "" : q[0]) + u" jest za duża (największa dozwolona: " +
               U(limit) + u")";
    }
    if (facet == "totalDigits")
        return u"wartość " + Quoted(q.empty() ? "" : q[0]) + u" ma za dużo cyfr (dozwolone najwyżej " +
               U(q.size() >= 2 ? q.back() : "") + u")";
    if (facet == "fractionDigits")
        return u"wartość " + Quoted(q.empty() ? "" : q[0]) +
               u" ma za dużo cyfr po kropce dziesiętnej (dozwolone najwyżej " +
               U(q.size() >= 2 ? q.back() : "") + u")";
    // An unknown facet keeps its name and libxml2's own detail, so no information is lost.
    return u"wartość nie spełnia warunku schematu (" + U(std::string(facet)) + u"): " +
           U(std::string(detail));
}

std::string Trimmed(std::string s)
{
    // Trailing line ends and spaces are removed so they do not end up inside the Polish text.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

PlainSchemaMessage TranslateSchemaMessage(const std::string& rawMessage)
{
    PlainSchemaMessage out;
    std::string message = Trimmed(rawMessage);
    std::string_view s = message;

    // "Element '<qname>'[, attribute '<name>']: <detail>"
    std::string element;
    if (StartsWith(s, "Element '")) {
        // Offset 9 is the length of "Element '"; the name runs up to the next quote.
        size_t end = s.find("'", 9);
        if (end != std::string_view::npos) {
            element = LocalName(s.substr(9, end - 9));
            s.remove_prefix(end + 1);
        }
        if (StartsWith(s, ", attribute '")) {
            // Offset 13 is the length of ", attribute '".
            size_t end2 = s.find("'", 13);
            if (end2 != std::string_view::npos) {
                out.attribute = U(LocalName(s.substr(13, end2 - 13)));
                s.remove_prefix(end2 + 1);
            }
        }
        if (StartsWith(s, ": "))
            s.remove_prefix(2);
    }
    // Empty when the message has no "Element '…'" lead.
    out.element = U(element);

    std::u16string text;
    if (StartsWith(s, "[facet '")) {
        // Offset 8 is the length of "[facet '" and the separator "'] " is 3 long. Without the
        // separator the facet is empty and the whole text is the detail, which lands in
        // FacetText's last case.
        size_t end = s.find("'] ");
        std::string_view facet = s.substr(8, end == std::string_view::npos ? 0 : end - 8);
        std::string_view detail = end == std::string_view::npos ? s : s.substr(end + 3);
        text = FacetText(element, facet, detail);
    } else if (s.find("' is not a valid value of the ") != std::string_view::npos && StartsWith(s, "'")) {
        size_t end = s.find("' is not a valid value of the ");
        // The value runs from after the leading quote up to the marker; rest.substr(1) skips the
        // value's closing quote so it is not paired with the next one. For "'12,5' is not a valid
        // value of the atomic type 'xs:decimal'." the value is 12,5 and the last quoted part is
        // the type, decimal.
        std::string value(s.substr(1, end - 1));
        std::string_view rest = s.substr(end);
        std::vector<std::string> q = QuotedParts(rest.substr(1));
        text = AtomicTypeText(element, value, q.empty() ? std::string_view() : std::string_view(q.back()));
    } else if (StartsWith(s, "This element is not expected.")) {
        std::u16string expected = ExpectedNames(s);
        text = expected.empty() ? u"element nie jest dozwolony w tym miejscu"
                                : u"element nie jest dozwolony w tym miejscu; oczekiwano: " + expected;
    } else if (StartsWith(s, "Missing child element(s).")) {
        std::u16string expected = ExpectedNames(s);
        // An unreadable list is shown as "?" so the text still names a missing element.
        text = u"brakuje elementu: " + (expected.empty() ? std::u16string(u"?") : expected);
    } else if (StartsWith(s, "No matching global declaration available for the validation root.")) {
        text =
            u"to nie jest dokument tego rodzaju (element główny lub przestrzeń nazw nie zgadza się z wzorem)";
    } else if (StartsWith(s, "The attribute '") &&
               s.find("' is required but missing.") != std::string_view::npos) {
        std::vector<std::string> q = QuotedParts(s);
        // The attribute comes from the message itself here, since this form has no "attribute '…'"
        // lead.
        out.attribute = U(q.empty() ? "" : LocalName(q[0]));
        text = u"brakuje atrybutu " + out.attribute;
    } else if (StartsWith(s, "The attribute is not allowed.")) {
        // Relies on the attribute name taken from the lead; without one the name is left empty.
        text = u"atrybut " + out.attribute + u" nie jest tu dozwolony";
    } else if (StartsWith(s, "The value '") &&
               s.find("' does not match the fixed value constraint '") != std::string_view::npos) {
        std::string value = ValueBefore(s, "The value '", "' does not match the fixed value constraint '");
        // The first quoted part after the marker's own opening quote is the required value.
        std::vector<std::string> q =
            QuotedParts(s.substr(s.find("' does not match the fixed value constraint '") + 1));
        text = u"wartość " + Quoted(value) + u" musi być równa " + Quoted(q.empty() ? "" : q[0]);
    } else if (StartsWith(s, "Character content other than whitespace is not allowed")) {
        text = u"tekst nie jest dozwolony wewnątrz tego elementu (tylko elementy podrzędne)";
    } else if (StartsWith(s, "Element content is not allowed")) {
        text = u"elementy podrzędne nie są dozwolone wewnątrz tego elementu";
    } else {
        // Unknown forms pass through untranslated after a Polish prefix, so the person still sees
        // the reason.
        text = u"niezgodność ze schematem: " + U(std::string(s));
    }
    // Adds the attribute name unless the text already mentions it; "brakuje atrybutu" contains
    // "atrybut", so that message is not prefixed twice.
    if (!out.attribute.empty() && text.find(u"atrybut") == std::u16string::npos)
        text = u"atrybut " + out.attribute + u": " + text;
    out.text = text;
    return out;
}

std::u16string TranslateParserMessage(const std::string& message)
{
    // Parser messages are not analysed; only the line end is trimmed.
    return u"plik nie jest poprawnym dokumentem XML: " + Utf8ToUtf16(Trimmed(message));
}

} // namespace kmjpk
