-- Data table of the Garvo block controller (class "Garvo"). A Garvo owns no
-- call address, so the table has no CfgAddr.
CREATE TABLE Garvo (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgSubnet INTEGER,
  CfgNode INTEGER,
  CfgUserFirst INTEGER,
  CfgUserLast INTEGER,
  CfgBlockFirst INTEGER,
  CfgBlockLast INTEGER,
  CfgMainFirst INTEGER,
  CfgMainLast INTEGER,
  CfgSimbraBase INTEGER,
  CfgSimbraMasterCount INTEGER,
  CfgDefDoorOpen INTEGER,
  CfgComTmt INTEGER,
  CfgCallTmt INTEGER,
  CfgButMode BOOLEAN,
  CfgButEnab BOOLEAN,
  CfgBaseProg BOOLEAN,
  CfgLine1 INTEGER,
  CfgLine2 INTEGER,
  CfgLine3 INTEGER,
  CfgLine4 INTEGER,
  CfgBlockPlate INTEGER,
  Software TEXT(20)
);
CREATE INDEX Garvo_Device ON Garvo (ImpCodice, DspNeuronId);
