-- Data table of the Farsel three-relay module (class "Farsel").
CREATE TABLE Farsel (
  ImpCodice INTEGER,
  DspNeuronId TEXT(12),
  CfgSubnet INTEGER,
  CfgNode INTEGER,
  CfgAddr INTEGER,
  CfgRelayTime1 INTEGER,
  CfgRelayTime2 INTEGER,
  CfgRelayTime3 INTEGER,
  CfgAuxRelay1 INTEGER,
  CfgAuxRelay2 INTEGER,
  CfgAuxRelay3 INTEGER,
  CfgRelayAddr1 INTEGER,
  CfgRelayAddr2 INTEGER,
  CfgRelayAddr3 INTEGER,
  CfgAuxRelay1UserFirst INTEGER,
  CfgAuxRelay1UserLast INTEGER,
  CfgAuxRelay2UserFirst INTEGER,
  CfgAuxRelay2UserLast INTEGER,
  CfgAuxRelay3UserFirst INTEGER,
  CfgAuxRelay3UserLast INTEGER,
  CfgRelayEntry1 BOOLEAN,
  CfgRelayEntry2 BOOLEAN,
  CfgRelayEntry3 BOOLEAN,
  Software TEXT(20)
);
CREATE INDEX Farsel_Device ON Farsel (ImpCodice, DspNeuronId);
