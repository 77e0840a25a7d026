alter table "JPK_DANE" add "Email" varchar(50);

update JPK_DANE set "Version" = 1.2 where "Id" = 1;
