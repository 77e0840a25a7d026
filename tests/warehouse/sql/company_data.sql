-- Standard contents of a new company database: units, the VAT rates of
-- 2021 and the current company record. Fixture ids are fixed so that tests
-- can name them: see WarehouseBuilder.h (kRate23 ...).

INSERT INTO JEDNOSTKI (JD_ID, JD_SKROT, JD_NAZWA) VALUES (1, 'szt.', 'sztuka');
INSERT INTO JEDNOSTKI (JD_ID, JD_SKROT, JD_NAZWA) VALUES (2, 'kg', 'kilogram');
INSERT INTO JEDNOSTKI (JD_ID, JD_SKROT, JD_NAZWA) VALUES (3, 'l', 'litr');
INSERT INTO JEDNOSTKI (JD_ID, JD_SKROT, JD_NAZWA) VALUES (4, 'usł.', 'usługa');
INSERT INTO JEDNOSTKI (JD_ID, JD_SKROT, JD_NAZWA) VALUES (5, 'm2', 'metr kwadratowy');
SET GENERATOR GEN_JEDNOSTKI TO 100;

INSERT INTO STAWKI_VAT (SV_ID, SV_STAWKA, SV_SKROT, SV_OPIS) VALUES (1, 23, '23', 'stawka podstawowa 23%');
INSERT INTO STAWKI_VAT (SV_ID, SV_STAWKA, SV_SKROT, SV_OPIS) VALUES (2, 8, '8', 'stawka obniżona 8%');
INSERT INTO STAWKI_VAT (SV_ID, SV_STAWKA, SV_SKROT, SV_OPIS) VALUES (3, 5, '5', 'stawka obniżona 5%');
INSERT INTO STAWKI_VAT (SV_ID, SV_STAWKA, SV_SKROT, SV_OPIS) VALUES (4, 0, '0%', 'stawka zerowa 0%');
INSERT INTO STAWKI_VAT (SV_ID, SV_STAWKA, SV_SKROT, SV_OPIS) VALUES (5, 0, 'ZW', 'zwolnione z podatku');
SET GENERATOR GEN_STAWKI_VAT TO 100;

COMMIT;
