-- The test document's own root table; the rule tables come from the framework.
CREATE TABLE RulesTestRoot (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT
);
