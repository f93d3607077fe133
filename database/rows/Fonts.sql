-- Character sizes of the display message pages and of the users' names:
-- 0 a picture page, 1 four lines of 20 characters, 2 two lines of 15,
-- 4 one line of 9.
INSERT INTO Fonts (FntCodice, FntDescrizione) VALUES
  (0, 'Picture'),
  (1, 'Small: 4 lines of 20 characters'),
  (2, 'Medium: 2 lines of 15 characters'),
  (4, 'Large: 1 line of 9 characters');
