// libxml2's validity messages as the person reads them.
#include "xsdcheck/SchemaMessageText.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

// A raw libxml2 message, trailing newline included. Next come the expected element name without
// its namespace, the attribute name or "" when the message names none, and the Polish text.
struct MessageCase
{
    const char* raw;
    const char* element;
    const char* attribute;
    const char* text;
};

class Translate : public ::testing::TestWithParam<MessageCase>
{
};

// All three fields are compared as UTF-8. An unexpected attribute or element name fails as surely
// as wrong wording.
TEST_P(Translate, GivesElementAndPlainWords)
{
    const MessageCase& c = GetParam();
    // Elements come either as {namespace}local or with a prefix like tns:, and both must reduce to
    // the local name.
    PlainSchemaMessage m = TranslateSchemaMessage(c.raw);
    EXPECT_EQ(test::U8(m.element), c.element);
    EXPECT_EQ(test::U8(m.attribute), c.attribute);
    EXPECT_EQ(test::U8(m.text), c.text);
}

// Facet, type, content-model and attribute messages each have their own wording. Concrete numbers
// are carried into the Polish text, such as 300 and 256 for the too-long name, or 2 for fractional
// digits.
INSTANTIATE_TEST_SUITE_P(
    Messages, Translate,
    ::testing::Values(
        MessageCase{
            "Element '{http://crd.gov.pl/wzor/2020/05/08/9393/}KodUrzedu': [facet 'enumeration'] The value "
            "'9999' is not an element of the set {'0202', '0203'}.\n",
            "KodUrzedu", "", "kod urzędu skarbowego '9999' nie występuje w urzędowym wykazie urzędów"},
        MessageCase{
            "Element '{urn:x}NIP': [facet 'pattern'] The value '12345A3218' is not accepted by the pattern "
            "'[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}'.\n",
            "NIP", "", "wartość '12345A3218' nie jest poprawnym numerem NIP (10 cyfr, bez liter i kresek)"},
        MessageCase{
            "Element '{urn:x}DowodSprzedazy': [facet 'minLength'] The value has a length of '0'; this "
            "underruns the allowed minimum length of '1'.\n",
            "DowodSprzedazy", "", "brak numeru dokumentu (wartość jest pusta)"},
        MessageCase{
            "Element 'tns:NazwaKontrahenta': [facet 'maxLength'] The value has a length of '300'; this "
            "exceeds the allowed maximum length of '256'.\n",
            "NazwaKontrahenta", "", "wartość jest za długa: 300 znaków, dozwolone najwyżej 256"},
        MessageCase{
            "Element '{urn:x}K_19': 'l2,50' is not a valid value of the atomic type '{urn:e}TKwotowy'.\n",
            "K_19", "", "wartość 'l2,50' nie jest poprawną kwotą (liczba z kropką dziesiętną)"},
        MessageCase{"Element '{urn:x}DataWystawienia': '2021-02-30' is not a valid value of the atomic type "
                    "'xs:date'.\n",
                    "DataWystawienia", "", "wartość '2021-02-30' nie jest poprawną datą (RRRR-MM-DD)"},
        MessageCase{
            "Element '{urn:x}K_20': [facet 'fractionDigits'] The value '1.234' has more fractional digits "
            "than are allowed ('2').\n",
            "K_20", "", "wartość '1.234' ma za dużo cyfr po kropce dziesiętnej (dozwolone najwyżej 2)"},
        MessageCase{
            "Element '{urn:x}Rok': [facet 'maxInclusive'] The value '2031' is greater than the maximum "
            "value allowed ('2030').\n",
            "Rok", "", "wartość '2031' jest za duża (największa dozwolona: 2030)"},
        MessageCase{"Element '{urn:x}DowodSprzedazy': This element is not expected. Expected is one of ( "
                    "{urn:x}NrKontrahenta, {urn:x}NazwaKontrahenta ).\n",
                    "DowodSprzedazy", "",
                    "element nie jest dozwolony w tym miejscu; oczekiwano: NrKontrahenta, NazwaKontrahenta"},
        MessageCase{
            "Element '{urn:x}SprzedazWiersz': Missing child element(s). Expected is ( {urn:x}DowodSprzedazy "
            ").\n",
            "SprzedazWiersz", "", "brakuje elementu: DowodSprzedazy"},
        MessageCase{
            "Element '{urn:x}KodFormularza', attribute 'kodSystemowy': The value 'JPK_V7M (2)' does not "
            "match the fixed value constraint 'JPK_V7M (1)'.\n",
            "KodFormularza", "kodSystemowy",
            "atrybut kodSystemowy: wartość 'JPK_V7M (2)' musi być równa 'JPK_V7M (1)'"},
        MessageCase{"Element '{urn:x}CelZlozenia': The attribute 'poz' is required but missing.\n",
                    "CelZlozenia", "poz", "brakuje atrybutu poz"},
        MessageCase{
            "Element '{urn:x}JPK': No matching global declaration available for the validation root.\n",
            "JPK", "",
            "to nie jest dokument tego rodzaju (element główny lub przestrzeń nazw nie zgadza się z wzorem)"},
        // Unknown messages keep their own words after a Polish lead-in.
        MessageCase{"Element '{urn:x}P_1': Something new happened.\n", "P_1", "",
                    "niezgodność ze schematem: Something new happened."}));

// A 200-character value would bury the message. The text must stay under 120 UTF-16 units.
TEST(Translate, LongValuesAreCut)
{
    // Only x characters, so the cut can fall anywhere without splitting a multi-unit character.
    std::string value(200, 'x');
    PlainSchemaMessage m = TranslateSchemaMessage("Element '{urn:x}P_4B': [facet 'pattern'] The value '" +
                                                  value + "' is not accepted by the pattern '\\d{10}'.\n");
    EXPECT_LT(m.text.size(), 120u) << test::U8(m.text);
    // The ellipsis sits right before the closing quote. The value is shortened, but its quoting
    // stays intact.
    EXPECT_NE(m.text.find(u"…'"), std::u16string::npos);
}

} // namespace
} // namespace kmjpk
