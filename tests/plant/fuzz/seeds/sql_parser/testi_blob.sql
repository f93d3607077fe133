INSERT INTO "Testi.db" (
 ImpCodice, DspNeuronId, TstTipo, TstMessaggioLinea1, TstImmagine
) VALUES (
 %%%%%_ImpCodice_%%%%%, "04A1B7C3D9E2", 1, "Up  down  þ€", X'89504E470D0A1A0A'
)
---End-Of-SQL-Statement---
