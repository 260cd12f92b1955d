-- The cause writer's cases, also the end-to-end run of the Windows build (scripts/test-windows.sh).
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie zo dňa", "Poverenie vydal", "Er",
    "Evidencia a štatistika", "PravMocUsneseni", "Predmet konania", "Dátum ukončenia",
    "Archivované", "CEENAR", "CEEUK") VALUES
 ('1/24', 1, '2024-01-15', 'Okresní soud Cheb', '12 C 34/2023', 'zastaveno exekutorem',
  '2024-02-01', 1234.5, '2024-06-30', 0, 0, 0),
 ('2/24', 2, '2024-03-10', 'Krajský soud v Brně', '5 Co 1/2024', 'vymoženo', '2024-04-01', -1,
  '2024-07-01 10:30:00', 0, 0, 0),
 ('3/24', 3, '2024-03-11', 'Soud neznámý', 'x', 'zastaveno', '2024-04-01', 10, '2024-07-02', 0, 0, 0),
 ('4/24', 4, '2024-03-12', 'Okresní soud Most', 'y', 'zastaveno', '2024-04-01', 10, '2024-07-02', 0, 1, 1),
 ('5/24', 5, '2024-03-13', 'Okresní soud Most', 'z', '', '2024-04-01', 10, NULL, 0, 0, 0),
 ('6/24', 6, '2024-03-13', 'Okresní soud Most', 'z', '', '2024-04-01', 10, NULL, 0, 0, 0);
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
 ('1/24', 'Jan Novák', 1, 1),
 ('2/24', 'Firma & syn s.r.o.', 1, 1),
 ('4/24', 'Eva Malá', 1, 1),
 ('5/24', 'Petr Dvořák', 1, 2),
 ('5/24', 'Iva Dvořáková', 1, 1),
 ('5/24', 'zastoupení advokátem', 1, 3),
 ('5/24', 'Nikdo', 0, 4),
 ('6/24', 'Jiří Černý', 1, 1);
INSERT INTO "Adresy" ("Názov subjektu", "IČO", "Rodné číslo", "Ulica", "PSČ", "Mesto") VALUES
 ('Jan Novák', '', '755101/1234', 'Dlouhá 5', '35002', 'Cheb'),
 ('Eva Malá', NULL, '12.3.1960', 'Krátká 1', '43401', 'Most'),
 ('Petr Dvořák', '', '600101/1234', 'Nová 2', '43401', 'Most'),
 ('Iva Dvořáková', '', '655101/1234', 'Nová 2', '43401', 'Most'),
 ('Jiří Černý', '', '700101/1234', 'Stará 3', '43401', 'Most');
INSERT INTO "Nepeňažné plnenie" ("Ex", "Popis", "Druh") VALUES
 ('2/24', 'Vyklizení bytu 3+1 v ulici Dlouhá', 'vyklizení');
