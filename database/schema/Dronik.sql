-- Data table of the Dronik porter switchboard (class "Dronik").
CREATE TABLE Dronik (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr INTEGER,
  CfgSubnet INTEGER,
  CfgNode INTEGER,
  CfgPorterVideo INTEGER,
  CfgLine1 INTEGER,
  CfgLine2 INTEGER,
  CfgLine3 INTEGER,
  CfgLine4 INTEGER,
  CfgCallTmt INTEGER,
  CfgAuxPorterCall INTEGER,
  CfgVideoActMode BOOLEAN,
  CfgCallTransfer INTEGER,
  CfgCodPersonalizzato TEXT(10),
  Software TEXT(20)
);
CREATE INDEX Dronik_Device ON Dronik (ImpCodice, DspNeuronId);
