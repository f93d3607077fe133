-- Core tables of the plant database: the table list, plants, devices, the
-- reference tables, user lists, display messages, users and the bus monitor.
--
-- Declared types tell the dataset layer the field kind of every column:
--   INTEGER     integer
--   TEXT(n)     text of at most n bytes (longer text is cut on post)
--   TEXT        text without a limit (memo)
--   BOOLEAN     truth, stored as 0 or 1
--   REAL        number
--   TIMESTAMP   date and time, stored as text "YYYY-MM-DD HH:MM:SS"
--   BLOB        bytes
-- NOT NULL marks a required field. Rows are kept in SQLite's rowid order (the
-- table order); no table has a primary key or a unique index, so the program
-- can always post the rows it makes. The indexes serve the look-ups.

PRAGMA application_id = 1129469508; -- 'CRVD': a Corvida plant database
PRAGMA user_version = 1;            -- schema version

-- The list of the database's tables, by file name ("Dispositivi.db"). A
-- description that begins with "*" marks a table without per-plant rows.
CREATE TABLE TabelleInDB (
  TblNome TEXT(250),
  TblDescrizione TEXT(250)
);

-- One row per plant; plant code 0 is the physical plant.
CREATE TABLE Impianti (
  ImpCodice INTEGER NOT NULL,
  ImpDescrizione TEXT(50),
  ImpMonitorFlag BOOLEAN NOT NULL DEFAULT 1,
  ImpSubnet INTEGER NOT NULL DEFAULT 1,
  ImpNode INTEGER NOT NULL DEFAULT 127,
  ImpDomainLen INTEGER NOT NULL DEFAULT 1,
  ImpTelefono TEXT(23),
  ImpPassword TEXT(8),
  ImpStato TEXT(1) NOT NULL,
  ImpProgramId TEXT(8),
  ImpDomain TEXT(12) NOT NULL DEFAULT '17',
  ImpGroup INTEGER,
  ImpDiscover BOOLEAN
);
CREATE INDEX Impianti_ImpCodice ON Impianti (ImpCodice);

-- One row per device of a plant, in the tree or only collected.
CREATE TABLE Dispositivi (
  ImpCodice INTEGER NOT NULL,
  DspCodice INTEGER,
  DspDescrizione TEXT(16),
  DspProgramId TEXT(8),
  DspNeuronId TEXT(12),
  DspStato TEXT(1) NOT NULL,
  DspCdcFiglio INTEGER,
  DspCdcFratello INTEGER
);
CREATE INDEX Dispositivi_Device ON Dispositivi (ImpCodice, DspNeuronId);
CREATE INDEX Dispositivi_Tree ON Dispositivi (ImpCodice, DspCodice);

-- One row per device type; the rows are in rows/TipiDispositivo.sql.
CREATE TABLE TipiDispositivo (
  DspProgramId TEXT(8),
  TipDspDescrizione TEXT(50),
  TipDspDataTable TEXT(40),
  TipDspRecomputeOrder INTEGER,
  TipDspLoadOrder INTEGER,
  TipDspIcona TEXT(80),
  TipDspObject TEXT(80),
  TipDspModello TEXT(8),
  TipDspTipoId TEXT(1),
  TipDspFamiglia TEXT(30)
);
CREATE INDEX TipiDispositivo_DspProgramId ON TipiDispositivo (DspProgramId);

-- Record state letters and their icons.
CREATE TABLE Stati (
  StsCodice TEXT(1),
  StsIcona TEXT(80)
);

-- Display fonts of the device texts.
CREATE TABLE Fonts (
  FntCodice INTEGER NOT NULL,
  FntDescrizione TEXT(50)
);

-- Users linked to a device that keeps a user list.
CREATE TABLE ListaDispositivi (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  DspNeuronIdList TEXT(12),
  DspStato TEXT(1)
);
CREATE INDEX ListaDispositivi_Link ON ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList);

-- Display message pages of the door panels.
CREATE TABLE Testi (
  ImpCodice INTEGER NOT NULL,
  DspNeuronId TEXT(12),
  TstTipo INTEGER NOT NULL,
  TstPagina INTEGER NOT NULL,
  FntCodice INTEGER,
  TstMessaggioLinea1 TEXT(20),
  TstMessaggioLinea2 TEXT(20),
  TstMessaggioLinea3 TEXT(20),
  TstMessaggioLinea4 TEXT(20),
  TstStato TEXT(1) NOT NULL,
  TstImmagine BLOB
);
CREATE INDEX Testi_Page ON Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina);

-- The users of the plant: the data table of the user device type. No unique
-- key on the call address: new users all start with UtnIndirizzoVyr -1.
-- UtnChgPersonalizzato is text: it holds "TRUE" once a call code was typed by
-- hand, and "False" (or empty) otherwise.
CREATE TABLE Utenti (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  UtnIndirizzoVyr INTEGER,
  FntCodice INTEGER,
  UtnNomeLinea1 TEXT(20),
  UtnNomeLinea2 TEXT(20),
  UtnNomeLinea3 TEXT(20),
  UtnNomeLinea4 TEXT(20),
  UtnCodPersonalizzato TEXT(10),
  UtnCodPersonalizzatoDronik TEXT(10),
  UtnCodPrecedente TEXT(10),
  UtnTelefono TEXT(23),
  UtnDefaultCodApriporta TEXT(9),
  UtnDefaultCodAusiliario TEXT(9),
  UtnDefaultCodSegreto1 TEXT(9),
  UtnDefaultCodSegreto2 TEXT(9),
  UtnDefaultCodSegreto3 TEXT(9),
  UtnDefaultIndirizzoFarsel1 INTEGER,
  UtnDefaultIndirizzoFarsel2 INTEGER,
  UtnDefaultIndirizzoFarsel3 INTEGER,
  UtnDefaultIndiceRele1 INTEGER,
  UtnDefaultIndiceRele2 INTEGER,
  UtnDefaultIndiceRele3 INTEGER,
  UtnDisplayOnPlate BOOLEAN,
  UtnChgPersonalizzato TEXT(5),
  DspStato TEXT(1),
  UtnNomeAlias1 TEXT(80),
  UtnNomeAlias2 TEXT(80),
  UtnNomeAlias3 TEXT(80)
);
CREATE INDEX Utenti_Device ON Utenti (ImpCodice, DspNeuronId);
CREATE INDEX Utenti_Address ON Utenti (ImpCodice, UtnIndirizzoVyr);

-- The bus monitor's record of decoded messages.
CREATE TABLE Monitor (
  MntNumber REAL,
  MntTimestamp TIMESTAMP,
  MntMessage TEXT(255)
);
CREATE INDEX Monitor_MntNumber ON Monitor (MntNumber);
