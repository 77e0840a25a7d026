create table "JPK_KSEF"
(
"DM_ID" int not null primary key,
"NumerKSeF" varchar(36),
"Znacznik" varchar(3),
"Zrodlo" varchar(255) not null,
"Zapisano" timestamp default current_timestamp not null,
constraint "CHK_JPK_KSEF_ZNACZNIK" check ("Znacznik" is null or "Znacznik" in ('OFF','BFK','DI')),
constraint "CHK_JPK_KSEF_JEDNO" check (("NumerKSeF" is null and "Znacznik" is not null) or ("NumerKSeF" is not null and "Znacznik" is null))
);
create unique index "IDX_JPK_KSEF_1" on "JPK_KSEF"("NumerKSeF");
update JPK_DANE set "Version" = 1.5 where "Id" = 1;
