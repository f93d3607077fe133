-- Data table of the Norvik IP gateway (class "Norvik"), also read and written
-- by the connection code to find and set up the gateways of a plant.
CREATE TABLE Norvik (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgMaintenancePassword TEXT(20),
  CfgInternalIP TEXT(16),
  CfgInternalNetMask TEXT(16),
  CfgInternalGateway TEXT(16),
  CfgInternalPort TEXT(5),
  CfgInternalMacAddress TEXT(17),
  CfgExternalIP TEXT(16),
  CfgExternalNetMask TEXT(16),
  CfgExternalGateway TEXT(16),
  CfgExternalPort TEXT(5),
  CfgExternalMacAddress TEXT(17),
  CfgLine1 INTEGER,
  CfgLine2 INTEGER,
  CfgLine3 INTEGER,
  CfgLine4 INTEGER,
  CfgDefDoorOpen TEXT(10)
);
CREATE INDEX Norvik_Device ON Norvik (ImpCodice, DspNeuronId);
CREATE INDEX Norvik_Mac ON Norvik (ImpCodice, CfgInternalMacAddress);
