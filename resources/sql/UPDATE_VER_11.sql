create exception "EXC_JPK_DANE_1" 'Nie mozna usuwac danych konfiguracyjnych!';

set term ^;

create trigger "JPK_DANE_1" for "JPK_DANE"
before delete
as
begin
if( old."Id" = 1 ) then exception "EXC_JPK_DANE_1";
end ^
/*--------------------------------------------------------------*/

set term ;^

update JPK_DANE set "Version" = 1.1 where "Id" = 1;
