-- Data table of the Wendro call module (class "Wendro").
-- CfgAddr1 is the system address, CfgAddr2 and CfgAddr3 further calls.
CREATE TABLE Wendro (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER
);
CREATE INDEX Wendro_Device ON Wendro (ImpCodice, DspNeuronId);
