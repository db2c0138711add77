CREATE TABLE Upgraded (sqlID INTEGER PRIMARY KEY, note TEXT);
INSERT INTO Upgraded (note) VALUES ('from 1.0.2');
