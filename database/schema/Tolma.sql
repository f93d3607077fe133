-- Data table of the Tolma line router (classes "Tolma.S" and "Tolma.M"), and
-- the block list of the Tolma.S devices. The first sixteen columns of Tolma
-- are, in this order, the ones that archives of the older wide layout carry
-- in their first sixteen positions; keep them first.
CREATE TABLE Tolma (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgSubnet INTEGER,
  CfgNode INTEGER,
  CfgLine1 INTEGER,
  CfgLine2 INTEGER,
  CfgLine3 INTEGER,
  CfgLine4 INTEGER,
  CfgPorter1 INTEGER,
  CfgPorter2 INTEGER,
  CfgPorter3 INTEGER,
  CfgPorter4 INTEGER,
  CfgPorter5 INTEGER,
  CfgPorter6 INTEGER,
  CfgPorter7 INTEGER,
  CfgPorter8 INTEGER,
  Software TEXT(20)
);
CREATE INDEX Tolma_Device ON Tolma (ImpCodice, DspNeuronId);

-- Several rows per Tolma.S: one per block of line A (CfgDeviceLine 1) or B (2).
CREATE TABLE TolmaBlocks (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgIndex INTEGER,
  CfgDeviceLine INTEGER,
  CfgBlock TEXT(12),
  CfgUserFirst INTEGER,
  CfgUserLast INTEGER,
  CfgBlockFirst INTEGER,
  CfgBlockLast INTEGER,
  CfgSimbraBase INTEGER,
  CfgSimbraCount INTEGER
);
CREATE INDEX TolmaBlocks_Device ON TolmaBlocks (ImpCodice, DspNeuronId, CfgIndex);
