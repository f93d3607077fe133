-- Data table of the Feldra call module (class "Feldra").
-- CfgAddr1 is the system address, CfgAddr2 and CfgAddr3 further calls.
CREATE TABLE Feldra (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER
);
CREATE INDEX Feldra_Device ON Feldra (ImpCodice, DspNeuronId);
