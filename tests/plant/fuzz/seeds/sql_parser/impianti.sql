INSERT INTO "Impianti.db" (
 ImpCodice, ImpDescrizione, ImpMonitorFlag, ImpSubnet
) VALUES (
 %%%%%_ImpCodice_%%%%%, "Via \"Roma\" 12", True, 1
)
---End-Of-SQL-Statement---
