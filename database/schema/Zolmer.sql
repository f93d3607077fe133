-- Data table of the Zolmer call module (class "Zolmer").
-- CfgAddr1 is the system address, CfgAddr2 and CfgAddr3 further calls.
CREATE TABLE Zolmer (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER
);
CREATE INDEX Zolmer_Device ON Zolmer (ImpCodice, DspNeuronId);
