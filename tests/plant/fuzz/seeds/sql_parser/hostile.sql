DELETE FROM "Impianti.db"
---End-Of-SQL-Statement---
INSERT INTO "Impianti.db" (a) VALUES (1); DROP TABLE Impianti