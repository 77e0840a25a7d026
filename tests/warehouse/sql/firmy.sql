-- The warehouse system's company list ("firmy.fdb"): one row per company,
-- naming the company database file. The builder creates the database with
-- default character set WIN1250 before it runs this script.

CREATE GENERATOR GEN_FIRMY;

CREATE TABLE FIRMY (
    FI_ID              INTEGER NOT NULL,
    FI_NAZWA_SKROCONA  VARCHAR(80),
    FI_NAZWA_PELNA     VARCHAR(160),
    FI_SERVER          VARCHAR(120),
    FI_PLIK            VARCHAR(255),
    FI_DOMYSLNY        CHAR(1) DEFAULT 'N',
    FI_DATA_UTWORZENIA DATE DEFAULT CURRENT_DATE,
    FI_UWAGI           BLOB SUB_TYPE 1,
    CONSTRAINT PK_FIRMY PRIMARY KEY (FI_ID)
);

CREATE INDEX IDX_FIRMY_NAZWA ON FIRMY (FI_NAZWA_SKROCONA);

SET TERM ^ ;
CREATE TRIGGER FIRMY_BI FOR FIRMY ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.FI_ID IS NULL) THEN NEW.FI_ID = GEN_ID(GEN_FIRMY, 1);
END^
SET TERM ; ^

COMMIT;
