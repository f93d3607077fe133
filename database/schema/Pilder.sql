-- Data table of the Pilder call modules (classes "Pilder", "Mirsa" and "Solk", which share it).
-- CfgAddr1 is the system address, CfgAddr2 and CfgAddr3 further calls.
CREATE TABLE Pilder (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER
);
CREATE INDEX Pilder_Device ON Pilder (ImpCodice, DspNeuronId);
