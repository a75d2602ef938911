-- The sample road network: eleven roads, the first record the root of the network.
-- "road" and "an_road" name the "number" of the record a link leads to (0: no link);
-- "temp" is the record's slot in the node table (record k + 2 has temp k).
-- Lengths are in km, time weights in hours.
CREATE TABLE "1" (
  number          INTEGER NOT NULL,
  roadname        TEXT    NOT NULL,
  road            INTEGER NOT NULL,
  temp            INTEGER NOT NULL,
  road_numeral    INTEGER NOT NULL,
  an_road         INTEGER NOT NULL,
  an_road_numeral INTEGER NOT NULL,
  road_speed      REAL    NOT NULL,
  an_road_speed   REAL    NOT NULL
);
INSERT INTO "1" (number, roadname, road, temp, road_numeral, an_road, an_road_numeral, road_speed, an_road_speed) VALUES
  ( 1, '中山路',  2, -1, 4,  3, 2, 0.5,  0.3),
  ( 2, '中正路',  4,  0, 3,  5, 6, 0.4,  0.9),
  ( 3, '民生路',  5,  1, 5,  6, 1, 0.6,  0.15),
  ( 4, '民權路',  7,  2, 2,  0, 0, 0.25, 0),
  ( 5, '信義路',  7,  3, 4,  8, 3, 0.55, 0.35),
  ( 6, '仁愛路',  8,  4, 2,  9, 7, 0.3,  1.2),
  ( 7, '忠孝路', 10,  5, 5, 11, 2, 0.7,  0.2),
  ( 8, '和平路',  9,  6, 3,  0, 0, 0.45, 0),
  ( 9, '復興路', 11,  7, 1,  0, 0, 0.1,  0),
  (10, '光復路',  0,  8, 0,  0, 0, 0,    0),
  (11, '建國路',  0,  9, 0,  0, 0, 0,    0);
