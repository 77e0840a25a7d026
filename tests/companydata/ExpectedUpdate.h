/*
 * Holds, as one UTF-16 constant, the UPDATE statement the company data dialog is expected to
 * produce for JPK_DANE. Every listed column is set from a bracketed placeholder with the same
 * name, one assignment per line. The row is chosen by the Id placeholder in the WHERE clause. The
 * text is plain data, with no logic beside it.
 */
#pragma once
// The UPDATE the company data dialog generates from the columns of its
// select, written out by hand: 22 columns of JPK_DANE, keyed by "Id".
namespace kmjpk::test {

// The adjacent literals join into one null-terminated array, so every newline, double quote, comma
// and the alias t is part of the expected text. Only the last assignment, Data_urodzenia, has no
// trailing comma. Any change in how the generator lays out columns has to be copied here character
// for character.
constexpr char16_t kExpectedUpdate[] = u"UPDATE \"JPK_DANE\" t SET\n"
                                       u"t.\"Kod_US\" = [Kod_US],\n"
                                       u"t.\"Kod_kraj\" = [Kod_kraj],\n"
                                       u"t.\"Wojewodztwo\" = [Wojewodztwo],\n"
                                       u"t.\"Powiat\" = [Powiat],\n"
                                       u"t.\"Gmina\" = [Gmina],\n"
                                       u"t.\"Ulica\" = [Ulica],\n"
                                       u"t.\"Nr_domu\" = [Nr_domu],\n"
                                       u"t.\"Nr_lokalu\" = [Nr_lokalu],\n"
                                       u"t.\"Poczta\" = [Poczta],\n"
                                       u"t.\"Nazwa\" = [Nazwa],\n"
                                       u"t.\"FS\" = [FS],\n"
                                       u"t.\"KFS\" = [KFS],\n"
                                       u"t.\"RS\" = [RS],\n"
                                       u"t.\"SD\" = [SD],\n"
                                       u"t.\"FZ\" = [FZ],\n"
                                       u"t.\"KFZ\" = [KFZ],\n"
                                       u"t.\"RZ\" = [RZ],\n"
                                       u"t.\"Email\" = [Email],\n"
                                       u"t.\"Osoba_fiz\" = [Osoba_fiz],\n"
                                       u"t.\"Imie\" = [Imie],\n"
                                       u"t.\"Nazwisko\" = [Nazwisko],\n"
                                       u"t.\"Data_urodzenia\" = [Data_urodzenia]\n"
                                       u"WHERE\n"
                                       u"t.\"Id\" = [Id]";

} // namespace kmjpk::test
