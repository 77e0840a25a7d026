#pragma once
// libxml2's schema-validation messages in plain Polish words.
//
// libxml2 reports in English and in schema terms ("[facet 'pattern'] The
// value 'X' is not accepted by the pattern '...'"); the person who reads the
// message knows their books, not XML Schema. This turns one message into the
// element it is about and a short Polish sentence, with some elements
// explained by what they are (a tax number, a tax-office code, a document
// number). Messages it does not recognise keep their own text after a
// Polish lead-in, so nothing is ever hidden.

#include <string>

namespace kmjpk {

struct PlainSchemaMessage
{
    std::u16string element;   // local name, without namespace or prefix; may be empty
    std::u16string attribute; // attribute at fault, empty for the element itself
    std::u16string text;      // the Polish sentence
};

// `message` as libxml2 produced it for a validity error of the schema
// validator (starts with "Element '...': ").
PlainSchemaMessage TranslateSchemaMessage(const std::string& message);

// A well-formedness error of the parser (the file is not XML at all).
std::u16string TranslateParserMessage(const std::string& message);

} // namespace kmjpk
