-- One row per device type, in the order of the plant editor's type list
-- (TipDspLoadOrder rises with the table order; its remainder modulo 1000 gives
-- the indentation: 0 none, a multiple of 100 one step, else two steps).
-- TipDspObject is the plain file name of the plug-in beside the program,
-- "lib" + library + ".so"; TipDspIcona an icon file beside the program.
-- TipDspTipoId "P": a 12-digit Neuron identifier, and TipDspModello is the
-- beginning of the program identifier that the device announces (and of the
-- type's DspProgramId); "A": an 8-digit Zq identifier whose first two digits
-- (the device kind byte) are TipDspModello; empty: no physical identifier.
-- Types with a TipDspFamiglia are offered when an identifier is typed in.
-- database/README.md explains the choices.
INSERT INTO TipiDispositivo (DspProgramId, TipDspDescrizione, TipDspDataTable, TipDspRecomputeOrder,
  TipDspLoadOrder, TipDspIcona, TipDspObject, TipDspModello, TipDspTipoId, TipDspFamiglia) VALUES
  ('PLANT', 'Plant', 'Impianti.db', 100, 1000, 'PLANT.svg', 'libDllPlosk.so', '', '', ''),
  ('MAIN', 'Main', '', 100, 1100, 'MAIN.svg', 'libDllTrevna.so', '', '', ''),
  ('Norvik', 'Norvik device', 'Norvik.db', 100, 1110, 'Norvik.svg', 'libDllNorvik.so', '', '', ''),
  ('Tolma.S', 'Tolma line router', 'Tolma.db', 100, 1120, 'Tolma.S.svg', 'libDllTolma.so', 'Tolma.S', 'P', ''),
  ('Garvo', 'Garvo block controller', 'Garvo.db', 100, 1200, 'Garvo.svg', 'libDllGarvo.so', 'Gar', 'P', ''),
  ('BLOCKZq', 'Zq block', '', 100, 1210, 'BLOCKZq.svg', 'libDllTrevna.so', '', '', ''),
  ('PLATEZq', 'Zq plate', '', 100, 1220, 'PLATEZq.svg', 'libDllTrevna.so', '', '', ''),
  ('Simbra', 'Simbra plate', 'Simbra.db', 30, 1230, 'Simbra.svg', 'libDllSimbra.so', 'C0', 'A', 'Zq plate'),
  ('Kemra.U', 'Kemra multi-user interface', 'Kemra.db', 100, 1240, 'Kemra.U.svg', 'libDllKemra.so', 'A1', 'A', 'Push-button interface'),
  ('ACCESS', 'Access', '', 100, 2000, 'ACCESS.svg', 'libDllTrevna.so', '', '', ''),
  ('Farsel', 'Farsel relay module', 'Farsel.db', 50, 2100, 'Farsel.svg', 'libDllFarsel.so', 'Far', 'P', ''),
  ('PORTER', 'Porter', '', 100, 3000, 'PORTER.svg', 'libDllTrevna.so', '', '', ''),
  ('Dronik', 'Dronik porter switchboard', 'Dronik.db', 40, 3100, 'Dronik.svg', 'libDllDronik.so', 'Dro', 'P', ''),
  ('PLATEVyr', 'Plate Vyr', '', 100, 4000, 'PLATEVyr.svg', 'libDllTrevna.so', '', '', ''),
  ('Velmar', 'Velmar door panel', 'Velmar.db', 10, 4100, 'Velmar.svg', 'libDllVelmar.so', 'Vel', 'P', ''),
  ('Tobrin', 'Tobrin push-button controller', 'Tobrin.db', 20, 4200, 'Tobrin.svg', 'libDllTobrin.so', 'Tob', 'P', ''),
  ('Tolma.M', 'Tolma panel router', 'Tolma.db', 100, 4210, 'Tolma.M.svg', 'libDllTolma.so', 'Tolma.M', 'P', ''),
  ('USERS', 'Users', '', 100, 5000, 'USERS.svg', 'libDllTrevna.so', '', '', ''),
  ('USER', 'User', 'Utenti.db', 90, 5100, 'USER.svg', 'libDllYelm.so', '', '', ''),
  ('Kemra.O', 'Kemra receiver interface', 'Kemra.db', 100, 5110, 'Kemra.O.svg', 'libDllKemra.so', 'A0', 'A', 'Push-button interface'),
  ('Lustra', 'Lustra receiver', 'Lustra.db', 100, 5120, 'Lustra.svg', 'libDllLustra.so', '42', 'A', 'Receiver'),
  ('Pendor', 'Pimlo receiver', 'Pendor.db', 100, 5121, 'Pendor.svg', 'libDllPendor.so', '45', 'A', 'Receiver'),
  ('Brovina', 'Brovina receiver', 'Brovina.db', 100, 5122, 'Brovina.svg', 'libDllBrovina.so', '40', 'A', 'Receiver'),
  ('Oldra', 'Oldra receiver', 'Oldra.db', 100, 5130, 'Oldra.svg', 'libDllOldra.so', '41', 'A', 'Receiver'),
  ('Tervin', 'Tervin receiver', 'Oldra.db', 100, 5131, 'Tervin.svg', 'libDllOldra.so', '43', 'A', 'Receiver'),
  ('Tervix', 'Tervix receiver', 'Oldra.db', 100, 5132, 'Tervix.svg', 'libDllOldra.so', '44', 'A', 'Receiver'),
  ('Orsel', 'Orsel/01 receiver', 'Oldra.db', 100, 5133, 'Orsel.svg', 'libDllOldra.so', '46', 'A', 'Receiver'),
  ('Orsan', 'Orsan/01 receiver', 'Oldra.db', 100, 5134, 'Orsan.svg', 'libDllOldra.so', '47', 'A', 'Receiver'),
  ('Pavro', 'Pavlet/01 receiver', 'Oldra.db', 100, 5135, 'Pavro.svg', 'libDllOldra.so', '48', 'A', 'Receiver'),
  ('Pavno', 'Pavlin/01 receiver', 'Oldra.db', 100, 5136, 'Pavno.svg', 'libDllOldra.so', '49', 'A', 'Receiver'),
  ('Mirsk', 'Velda building', 'Oldra.db', 100, 5137, 'Mirsk.svg', 'libDllOldra.so', '4A', 'A', 'Receiver'),
  ('Quendo', 'Arvane receiver', 'Oldra.db', 100, 5138, 'Quendo.svg', 'libDllOldra.so', '4B', 'A', 'Receiver'),
  ('Solkana', 'Solk Ana / Dreva receiver', 'Oldra.db', 100, 5139, 'Solkana.svg', 'libDllOldra.so', '4C', 'A', 'Receiver'),
  ('Dreva', 'Dreva receiver', 'Oldra.db', 100, 5140, 'Dreva.svg', 'libDllOldra.so', '4D', 'A', 'Receiver'),
  ('Wimbo', 'Wimbo receiver', 'Oldra.db', 100, 5141, 'Wimbo.svg', 'libDllOldra.so', '4E', 'A', 'Receiver'),
  ('Pilder', 'Pilder call module', 'Pilder.db', 100, 5150, 'Pilder.svg', 'libDllPilder.so', '61', 'A', 'Call module'),
  ('Mirsa', 'Velda basic', 'Pilder.db', 100, 5151, 'Mirsa.svg', 'libDllPilder.so', '66', 'A', 'Call module'),
  ('Solk', 'Solk receiver', 'Pilder.db', 100, 5152, 'Solk.svg', 'libDllPilder.so', '67', 'A', 'Call module'),
  ('Wendro', 'Wendro call module', 'Wendro.db', 100, 5153, 'Wendro.svg', 'libDllWendro.so', '65', 'A', 'Call module'),
  ('Brovel', 'Brovel call module', 'Brovel.db', 100, 5154, 'Brovel.svg', 'libDllBrovel.so', '60', 'A', 'Call module'),
  ('Zolmer', 'Zolmer call module', 'Zolmer.db', 100, 5155, 'Zolmer.svg', 'libDllZolmer.so', '63', 'A', 'Call module'),
  ('Ruskan', 'Ruskan call module', 'Ruskan.db', 100, 5156, 'Ruskan.svg', 'libDllRuskan.so', '64', 'A', 'Call module'),
  ('Feldra', 'Feldra call module', 'Feldra.db', 100, 5157, 'Feldra.svg', 'libDllFeldra.so', '62', 'A', 'Call module'),
  ('Marlo', 'Marlo call module', 'Marlo.db', 100, 5160, 'Marlo.svg', 'libDllMarlo.so', '80', 'A', 'Call module'),
  ('Brovo', 'Brovo call module', 'Brovo.db', 100, 5161, 'Brovo.svg', 'libDllBrovo.so', '00', 'A', 'Call module'),
  ('Gostel', 'Gostel door-open module', 'Gostel.db', 100, 5170, 'Gostel.svg', 'libDllGostel.so', '81', 'A', 'Door-open module'),
  ('Haskel', 'Haskel PABX interface', 'Haskel.db', 100, 5200, 'Haskel.svg', 'libDllHaskel.so', '90', 'A', 'PABX interface');
