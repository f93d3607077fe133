-- Data table of the Brovo call module (class "Brovo"): its system address.
CREATE TABLE Brovo (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr INTEGER
);
CREATE INDEX Brovo_Device ON Brovo (ImpCodice, DspNeuronId);
