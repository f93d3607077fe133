-- Data table of the Lustra receiver interface (class "Lustra").
-- CfgAddr1 is the system address (the owning user's call address), CfgAddr2
-- and CfgAddr3 further calls, CfgIntercommIndex the intercom call number.
CREATE TABLE Lustra (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER,
  CfgIntercommIndex INTEGER
);
CREATE INDEX Lustra_Device ON Lustra (ImpCodice, DspNeuronId);
