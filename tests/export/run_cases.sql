-- The export run's cases, also the end-to-end run of the Windows build (scripts/test-windows.sh).
-- n1, n2: new cases; nc: new and completed at once; c1: announced, completion due; c0: the same
-- without a debtor; and three cases the selection leaves out (archived, not final, done).
INSERT INTO "Register" ("Číslo", "Poradie", "Zodpovedny", "Poverenie zo dňa", "Poverenie vydal",
    "Er", "Evidencia a štatistika", "PravMocUsneseni", "Predmet konania", "Dátum ukončenia",
    "Archivované", "CEENAR", "CEEUK") VALUES
 ('n1', 1, 'Cyril', '2024-01-15', 'Okresní soud Cheb', 'E1', '', '2024-02-01', 100, NULL, 0, 0, 0),
 ('nc', 2, 'Adam', '2024-01-16', 'Okresní soud Most', 'E2', 'vymoženo', '2024-02-01', 200,
  '2024-03-01', 0, 0, 0),
 ('c1', 3, 'Bára', '2024-01-17', 'Okresní soud Kladno', 'E3', 'zastaveno exekutorem',
  '2023-02-01', 300, '2024-03-02', 0, 1, 0),
 ('c0', 4, 'Adam', '2024-01-18', 'Neznámý soud', 'E4', 'vyloučeno', '2023-02-01', 400,
  '2024-03-03', 0, 1, 0),
 ('n2', 5, 'Bára', '2024-01-19', 'Okresní soud Tábor', 'E5', '', '2024-02-02', -1, NULL, 0, 0, 0),
 ('xa', 6, 'Adam', '2024-01-20', 'Okresní soud Tábor', 'E6', '', '2024-02-02', 1, NULL, 1, 0, 0),
 ('xp', 7, 'Adam', '2024-01-20', 'Okresní soud Tábor', 'E7', '', NULL, 1, NULL, 0, 0, 0),
 ('xd', 8, 'Adam', '2024-01-20', 'Okresní soud Tábor', 'E8', '', '2024-02-02', 1, '2024-03-03', 0, 1, 1);
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
 ('n1', 'Jan Novák', 1, 1), ('n1', 'Eva Nováková', 1, 2), ('nc', 'Иван Petrov', 1, 1),
 ('c1', 'Firma & syn', 1, 1), ('n2', 'Petr Malý', 1, 1), ('xa', 'Petr Malý', 1, 1),
 ('xp', 'Petr Malý', 1, 1), ('xd', 'Petr Malý', 1, 1);
INSERT INTO "Adresy" ("Názov subjektu", "IČO", "Rodné číslo", "Ulica", "PSČ", "Mesto") VALUES
 ('Jan Novák', '', '755101/1234', 'Dlouhá 5', '35002', 'Cheb'),
 ('Eva Nováková', '', '765101/1234', 'Dlouhá 5', '35002', 'Cheb'),
 ('Иван Petrov', '', '700101/123', 'Na & <Příkopě>' || char(1), '43401', 'Most'),
 ('Firma & syn', '12345678', NULL, 'Průmyslová 1', '27201', 'Kladno');
