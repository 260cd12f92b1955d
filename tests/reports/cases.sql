-- Cases for the report launchers. Due new cases: 1/24, 2/24, 3/24 (clerks Zeman, Adamová,
-- Adamová); 4/24 archived, 6/24 without legal force; 5/24 is a finished case due.
INSERT INTO "Register" ("Číslo", "Poradie", "Zodpovedny", "PravMocUsneseni", "Poverenie zo dňa",
  "Poverenie vydal", "Evidencia a štatistika", "Headline", "Predmet konania", "Archivované",
  "CEENAR", "CEEUK", "Dátum ukončenia") VALUES
  ('1/24', 1, 'Zeman', '2024-01-10', '2023-12-01', 'Okresní soud v Chebu', 'probíhá', 'Pozn. 1', 1234.5, 0, 0, 0, NULL),
  ('2/24', 2, 'Adamová', '2024-02-10', '2024-01-05', 'Okresní soud v Kladně', 'nová', NULL, 200, 0, 0, 0, NULL),
  ('3/24', 3, 'Adamová', '2024-03-10', '2024-02-05', 'Okresní soud v Písku', 'probíhá', NULL, 300, 0, 0, 0, NULL),
  ('4/24', 4, 'Zeman', '2024-04-10', NULL, NULL, NULL, NULL, 400, 1, 0, 0, NULL),
  ('5/24', 5, 'Zeman', '2023-05-10', NULL, NULL, 'vymoženo', NULL, 500, 0, 1, 0, '2024-06-30'),
  ('6/24', 6, 'Zeman', NULL, NULL, NULL, NULL, NULL, 600, 0, 0, 0, NULL);

-- 1/24: two debtors, the first by Poradie has two address rows.
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
  ('1/24', 'Novák Jan', 1, 2),
  ('1/24', 'Adam Petr', 1, 1),
  ('2/24', 'Bez Adresy', 1, 1),
  ('3/24', 'zast. Mgr. Veselá', 1, 1),
  ('3/24', 'Skrytý Karel', 0, 2),
  ('5/24', 'Konečná Eva', 1, 1);
INSERT INTO "Adresy" ("Názov subjektu", "Rodné číslo", "IČO", "Ulica", "PSČ", "Mesto") VALUES
  ('Adam Petr', '750101/1234', NULL, 'Husova 1', '35002', 'Cheb'),
  ('Novák Jan', '800202/2222', NULL, 'Dlouhá 2', '11000', 'Praha'),
  ('Adam Petr', '750101/1234', NULL, 'Náměstí 5', '30100', 'Plzeň'),
  ('zast. Mgr. Veselá', NULL, '12345678', 'Úzká 3', '39701', 'Písek'),
  ('Skrytý Karel', '7001011111', NULL, 'Skrytá 9', '39701', 'Písek'),
  ('Konečná Eva', '855101/3333', NULL, 'Krátká 4', '60200', 'Brno');

-- Costs: per mille to the zero date, per cent to a date; one row not of HlavaII.
INSERT INTO "Predbežné trovy" ("Ex", "Úroková miera", "Promile", "Text", "Úročená suma", "Od", "Do", "HlavaII") VALUES
  ('1/24', 8.5, 1, 'úrok z prodlení', 10000, '2023-01-01', 0, 1),
  ('1/24', 0.05, 0, 'poplatek', 2500.75, '2023-02-01', '2023-12-31', 1),
  ('1/24', 99, 0, 'mimo hlavu', 1, '2023-03-01', '2023-04-01', 0),
  ('3/24', 10, 0, 'úrok', 300, '2024-03-01', '2024-04-01', 1),
  ('5/24', 7, 0, 'úrok', 500, '2023-05-01', '2024-06-30', 1);
-- Accessories: one whose name begins with a digit is never shown.
INSERT INTO "Príslušenstvo" ("Ex", "Názov Príslušenstva", "Hodnota", "HlavaII") VALUES
  ('1/24', 'Náklady exekuce', 3000, 1),
  ('1/24', '1. splátka', 50, 1);
