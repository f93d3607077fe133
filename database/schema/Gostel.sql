-- Data table of the Gostel door-open module (class "Gostel").
CREATE TABLE Gostel (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr INTEGER,
  CfgDoorOpenTime INTEGER
);
CREATE INDEX Gostel_Device ON Gostel (ImpCodice, DspNeuronId);
