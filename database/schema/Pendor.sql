-- Data table of the Pendor receiver interface (class "Pendor").
-- CfgAddr1 is the system address (the owning user's call address), CfgAddr2
-- and CfgAddr3 further calls, CfgIntercommIndex the intercom call number.
CREATE TABLE Pendor (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER,
  CfgIntercommIndex INTEGER
);
CREATE INDEX Pendor_Device ON Pendor (ImpCodice, DspNeuronId);
