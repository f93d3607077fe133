-- Data table of the Simbra Zq plate (class "Simbra"). The plate has no LON
-- address of its own.
CREATE TABLE Simbra (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgAddr INTEGER,
  CfgLastSimbraAddr INTEGER,
  CfgBlockUserFirst INTEGER,
  CfgBlockUserCount INTEGER,
  CfgBlockCallOffset INTEGER,
  CfgUsedButtons INTEGER,
  CfgPlateType BOOLEAN,
  CfgButtonMode BOOLEAN,
  CfgPEMode BOOLEAN,
  CfgPorterButtonEn BOOLEAN,
  CfgPEConfigMode BOOLEAN
);
CREATE INDEX Simbra_Device ON Simbra (ImpCodice, DspNeuronId);
