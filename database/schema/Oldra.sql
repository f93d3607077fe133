-- Data table of the receiver interfaces of DllOldra (class "Oldra" and its receiver
-- types "Tervin", "Tervix", "Orsel", "Orsan", "Pavro", "Pavno", "Mirsk",
-- "Quendo", "Solkana", "Dreva", "Wimbo"), which share it.
-- CfgAddr1 is the system address (the owning user's call address), CfgAddr2
-- and CfgAddr3 further calls, CfgIntercommIndex the intercom call number.
CREATE TABLE Oldra (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr1 INTEGER,
  CfgAddr2 INTEGER,
  CfgAddr3 INTEGER,
  CfgCallProgress INTEGER,
  CfgIntercommIndex INTEGER
);
CREATE INDEX Oldra_Device ON Oldra (ImpCodice, DspNeuronId);
