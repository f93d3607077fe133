-- Data table of the Brovel call module (class "Brovel").
-- CfgAddr1 is the system address, CfgAddr2 and CfgAddr3 further calls.
CREATE TABLE Brovel (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER
);
CREATE INDEX Brovel_Device ON Brovel (ImpCodice, DspNeuronId);
