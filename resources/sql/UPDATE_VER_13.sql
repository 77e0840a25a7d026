alter table "JPK_DANE" add "Osoba_fiz" smallint;
alter table "JPK_DANE" add "Imie" varchar(32);
alter table "JPK_DANE" add "Nazwisko" varchar(64);
alter table "JPK_DANE" add "Data_urodzenia" date;

update JPK_DANE set "Version" = 1.3 where "Id" = 1;
