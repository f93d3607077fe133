-- Data table of the Haskel PABX interface (class "Haskel").
CREATE TABLE Haskel (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgPabxAddrA INTEGER,
  CfgPabxAddrAuxA INTEGER,
  CfgCallProgress INTEGER,
  CfgPabxAddrB INTEGER
);
CREATE INDEX Haskel_Device ON Haskel (ImpCodice, DspNeuronId);
