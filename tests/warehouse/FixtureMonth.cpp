#include "warehouse/FixtureMonth.h"

namespace kmjpk::warehouse {

WarehouseScript FixtureMonthScript()
{
    WarehouseScript s;
    s.Add(Customer{.id = 1,
                   .nip = "987-654-32-10",
                   .name1 = "Klient <Pierwszy> & Syn",
                   .address = "ul. Polna 1, 00-950 Warszawa"});
    s.Add(Customer{.id = 2, .name1 = "Jan", .name3 = "Nowak"}); // no tax number, no address
    s.Add(Customer{.id = 3, .nip = "5213017228", .name1 = "Dostawca Sp. z o.o."}); // no address
    s.Add(Customer{.id = 4, .nip = "7740001454", .name1 = "Sklep Bez Adresu"});
    s.Add(Goods{.id = 1, .name1 = "Towar A", .rate = kRate23});
    s.Add(Goods{.id = 2,
                .name1 = "Książka",
                .name2 = "szkolna",
                .description = "art. 43 ust. 1 pkt 1",
                .unit = kUnitPiece,
                .rate = kRateExempt});
    s.Add(Goods{.id = 3,
                .name1 = "Usługa medyczna",
                .description = "art. 113",
                .unit = kUnitService,
                .rate = kRateExempt});
    s.Add(Goods{.id = 4, .name1 = "Eksport", .rate = kRate0});
    s.Add(Goods{.id = 5, .name1 = "Chleb", .unit = kUnitKg, .rate = kRate5});
    s.Add(Goods{.id = 6, .name1 = "Obiad", .rate = kRate8});

    using L = DocumentLine;
    s.Add(Document{
        .id = 1,
        .type = "FS",
        .number = 1,
        .fullNumber = "1/03/2021",
        .customer = 1,
        .issued = "2021-03-05",
        .sold = "2021-03-04",
        .lines = {
            L{.goods = 1, .quantity = 25000, .unitNet = 4000, .net = 10000, .vat = 2300, .other = "GTU_12"},
            L{.goods = 4,
              .rate = kRate0,
              .quantity = 30000,
              .unitNet = 1000,
              .net = 3000,
              .other = "gtu_05 "},
            L{.goods = 1, .quantity = 10000, .unitNet = 1000, .net = 1000, .vat = 230, .other = "GTU_12"}}});
    s.Add(Document{
        .id = 2,
        .type = "FS",
        .number = 2,
        .fullNumber = "2/03/2021",
        .customer = 2,
        .issued = "2021-03-10",
        .lines = {L{.goods = 2, .rate = kRateExempt, .quantity = 1250, .unitNet = 16000, .net = 2000},
                  L{.goods = 3,
                    .rate = kRateExempt,
                    .unit = kUnitService,
                    .quantity = 10000,
                    .unitNet = 5000,
                    .net = 5000},
                  L{.goods = 2, .rate = kRateExempt, .quantity = 10000, .unitNet = 500, .net = 500}}});
    s.Add(Document{.id = 3,
                   .type = "FS",
                   .number = 3,
                   .fullNumber = "3/03/2021",
                   .customer = 4,
                   .issued = "2021-03-15",
                   .sold = "2021-03-15",
                   .lines = {L{.goods = 6,
                               .rate = kRate8,
                               .quantity = 20000,
                               .unitNet = 5000,
                               .net = 10000,
                               .vat = 800,
                               .other = "RO"},
                             L{.goods = 5,
                               .rate = kRate5,
                               .unit = kUnitKg,
                               .quantity = 15000,
                               .unitNet = 400,
                               .net = 600,
                               .vat = 30}}});
    // A receipt with FP: in the register as FP, out of the declaration sums.
    s.Add(Document{.id = 4,
                   .type = "KS",
                   .number = 1,
                   .fullNumber = "1/2021",
                   .customer = 1,
                   .issued = "2021-03-20",
                   .lines = {L{.goods = 1,
                               .quantity = 10000,
                               .unitNet = 20000,
                               .net = 20000,
                               .vat = 4600,
                               .other = "RO FP GTU_06"}}});
    // RS is switched off in JPK_DANE; April is another month.
    s.Add(Document{.id = 5,
                   .type = "RS",
                   .number = 1,
                   .customer = 1,
                   .issued = "2021-03-21",
                   .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    s.Add(Document{.id = 6,
                   .type = "FS",
                   .number = 4,
                   .customer = 1,
                   .issued = "2021-04-01",
                   .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    // Purchases.
    s.Add(Document{.id = 11,
                   .type = "FZ",
                   .number = 1,
                   .fullNumber = "F/100/2021",
                   .customer = 3,
                   .issued = "2021-03-02",
                   .received = "2021-03-03",
                   .lines = {L{.goods = 1, .quantity = 100000, .unitNet = 3000, .net = 30000, .vat = 6900}}});
    s.Add(Document{.id = 12,
                   .type = "FZ",
                   .number = 2,
                   .fullNumber = "F/7/2021",
                   .customer = 1,
                   .issued = "2021-02-26",
                   .received = "2021-03-01",
                   .lines = {L{.goods = 6, .rate = kRate8, .net = 10000, .vat = 800}}});
    s.Add(Document{.id = 13,
                   .type = "FZ",
                   .number = 3,
                   .customer = 1,
                   .issued = "2021-03-29",
                   .received = "2021-04-02",
                   .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    s.Add(Document{.id = 14,
                   .type = "KZ",
                   .number = 1,
                   .fullNumber = "KZ/1/2021",
                   .customer = 4,
                   .issued = "2021-03-15",
                   .lines = {L{.goods = 4, .rate = kRate0, .net = 4000, .vat = 0}}});
    return s;
}

JpkDane FixtureMonthJpkDane()
{
    JpkDane d;
    d.taxOfficeCode = "1471";
    d.countryCode = "PL";
    d.province = "łódzkie";
    d.county = "Łódź";
    d.commune = "Łódź";
    d.street = "Łąkowa";
    d.houseNumber = "12";
    d.flatNumber = "3";
    d.postOffice = "Łódź";
    d.email = "biuro@zuraw.pl";
    d.naturalPerson = 0;
    return d;
}

} // namespace kmjpk::warehouse
