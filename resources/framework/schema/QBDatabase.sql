-- Framework tables of every document. Created once, when a new document is
-- made; the application's own create statements run after this file.
-- Every stored table has the row id "sqlID" as its integer primary key; the
-- column lists of stored tables match their classes' column lists exactly.

CREATE TABLE QBMetadata (
    version TEXT,
    password TEXT,
    localParameters TEXT
);

-- Filled by positional INSERTs: the column order is part of the format.
CREATE TABLE QBDeletedID (
    ID TEXT,
    date TEXT
);
CREATE INDEX QBDeletedIDDate ON QBDeletedID (date);

-- Filled by positional INSERTs: the column order is part of the format.
CREATE TABLE QBSynchronizationHandler (
    "description" TEXT,
    identifier TEXT,
    active INTEGER,
    lastSynchronizationDate TEXT
);

CREATE TABLE QBFiltersBarData (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    name TEXT,
    "values" TEXT,
    condition TEXT
);

CREATE TABLE QBSavedCondition (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    filtersBarData TEXT,
    "index" INTEGER,
    name TEXT,
    condition TEXT
);
CREATE INDEX QBSavedConditionOwner ON QBSavedCondition (filtersBarData);

CREATE TABLE QBCondition (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    parent TEXT,
    "index" INTEGER,
    type INTEGER,
    keyPath TEXT,
    operator TEXT,
    parameter TEXT
);
CREATE INDEX QBConditionID ON QBCondition (ID);
CREATE INDEX QBConditionParent ON QBCondition (parent);

CREATE TABLE QBParameter (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    string TEXT,
    number TEXT,
    color TEXT,
    constant TEXT,
    object TEXT,
    dateType TEXT,
    date TEXT,
    dateOperator TEXT,
    dateDuration INTEGER,
    dateDurationUnit INTEGER
);
CREATE INDEX QBParameterID ON QBParameter (ID);

CREATE TABLE QBRule (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    parent TEXT,
    "index" INTEGER,
    name TEXT,
    active INTEGER,
    condition TEXT
);
CREATE INDEX QBRuleParent ON QBRule (parent);

CREATE TABLE QBAction (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    rule TEXT,
    "index" INTEGER,
    name TEXT,
    parameter1 TEXT,
    parameter2 TEXT,
    parameter3 TEXT,
    parameter4 TEXT,
    parameter5 TEXT
);
CREATE INDEX QBActionRule ON QBAction (rule);
