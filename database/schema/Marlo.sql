-- Data table of the Marlo call module (class "Marlo"): its system address.
CREATE TABLE Marlo (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr INTEGER
);
CREATE INDEX Marlo_Device ON Marlo (ImpCodice, DspNeuronId);
