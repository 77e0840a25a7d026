create table "JPK_V7M"
(
"Id" int not null primary key,
"Miesiac" smallint not null,
"Rok" smallint not null,
"P_39" numeric(18,2),
"P_62" numeric(18,2)
);

create unique index "IDX_JPK_V7M_1" on "JPK_V7M"("Rok","Miesiac");
create generator "JPK_V7M_GEN";

set term ^;
/*-----------------------*/

create trigger "JPK_V7M_1" for "JPK_V7M"
before insert
as
begin
if( new."Id" is null ) then new."Id" = gen_id("JPK_V7M_GEN",1);
end ^
/*-----------------------*/

set term ;^

update JPK_DANE set "Version" = 1.4 where "Id" = 1;
