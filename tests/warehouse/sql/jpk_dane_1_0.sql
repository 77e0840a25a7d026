-- The JPK program's configuration table as that program creates it when a
-- company database has none (version 1.0), with its one record. Needs the
-- current KONFIGURACJA_FIRMY record for the name.
create table JPK_DANE ( "Id" int not null primary key, "Exclusive" smallint, "Version" numeric(4,1) not null, "Nazwa" varchar(128), "Kod_US" char(4), "Kod_kraj" varchar(8), "Wojewodztwo" varchar(32), "Powiat" varchar(64), "Gmina" varchar(64), "Ulica" varchar(128), "Nr_domu" varchar(16), "Nr_lokalu" varchar(16), "Poczta" varchar(64), FS smallint, KFS smallint, RS smallint, SD smallint, FZ smallint, KFZ smallint, RZ smallint);
commit;
insert into JPK_DANE("Id", "Kod_kraj", "Version", FS, KFS, FZ, KFZ, "Nazwa") values(1, 'PL', 1.0, 1,1,1,1, (select KF_NAZWA_PELNA_1 from KONFIGURACJA_FIRMY where KF_AKTUALNY = 'T'));
commit;
