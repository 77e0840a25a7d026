-- JPK program schema step 1.1 -> 1.2: e-mail address.
alter table "JPK_DANE" add "Email" varchar(50);
commit;

update JPK_DANE set "Version" = 1.2 where "Id" = 1;
commit;
