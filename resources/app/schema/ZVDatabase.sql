-- Application tables of every document, run after the framework's schema when a
-- new document is made. Every stored table has the row id "sqlID" as its integer
-- primary key; the column lists match the stored classes' column lists exactly
-- (checked by a test). Indexes cover the reference columns the loads query; those of
-- optional references of transactions and splits, empty in most rows, leave out the
-- rows without one (a save of many new rows then sorts and keeps only the others).

CREATE TABLE ZVLibrary (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT
);

CREATE TABLE ZVCurrency (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    "index" INTEGER,
    code TEXT,
    symbol TEXT,
    fractionDigits INTEGER,
    changeRate TEXT
);
CREATE INDEX ZVCurrencyIndex ON ZVCurrency ("index");

-- Accounts, groups and persons; "class" tells them apart.
CREATE TABLE ZVAccount (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    name TEXT,
    icon BLOB,
    iconScale REAL,
    hidden INTEGER,
    parent TEXT,
    "index" INTEGER,
    comment TEXT,
    currency TEXT,
    warningBalance TEXT,
    number TEXT,
    webSite TEXT,
    includedInTotal INTEGER,
    type TEXT,
    checkingAccountInfo TEXT,
    creditCardAccountInfo TEXT,
    savingsAccountInfo TEXT,
    loanAccountInfo TEXT,
    owner TEXT
);
CREATE INDEX ZVAccountParent ON ZVAccount (parent, "index");
CREATE INDEX ZVAccountCurrency ON ZVAccount (currency);

CREATE TABLE ZVCategory (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    parent TEXT,
    "index" INTEGER,
    name TEXT,
    icon BLOB,
    iconScale REAL,
    color TEXT,
    expense INTEGER,
    income INTEGER
);
CREATE INDEX ZVCategoryParent ON ZVCategory (parent, "index");

CREATE TABLE ZVTax (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    "index" INTEGER,
    name TEXT,
    rate TEXT
);
CREATE INDEX ZVTaxIndex ON ZVTax ("index");

CREATE TABLE ZVSecurity (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    name TEXT,
    symbol TEXT,
    currency TEXT,
    hidden INTEGER
);

CREATE TABLE ZVQuote (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    security TEXT,
    date TEXT,
    value TEXT
);
CREATE INDEX ZVQuoteSecurity ON ZVQuote (security);

CREATE TABLE ZVTransaction (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    account TEXT,
    date TEXT,
    valueDate TEXT,
    "index" INTEGER,
    name TEXT,
    comment TEXT,
    useSumOfSplits INTEGER,
    amount TEXT,
    amountWithoutTaxes TEXT,
    taxesRate TEXT,
    payee TEXT,
    type TEXT,
    number TEXT,
    links BLOB,
    highlightColor TEXT,
    latitude REAL,
    longitude REAL,
    investmentTransactionInfo TEXT,
    scheduledTransaction TEXT,
    occurrence INTEGER,
    status TEXT,
    budgetItemPeriod TEXT,
    statement TEXT,
    externalID TEXT
);
CREATE INDEX ZVTransactionAccount ON ZVTransaction (account);

CREATE TABLE ZVTransactionSplit (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    "transaction" TEXT,
    "index" INTEGER,
    amount TEXT,
    amountWithoutTaxes TEXT,
    taxesRate TEXT,
    taxesCategory TEXT,
    ratio TEXT,
    comment TEXT,
    project TEXT,
    category TEXT,
    linkedSplit TEXT,
    ignoredInBudgets INTEGER,
    invoice TEXT,
    ignoredInReports INTEGER,
    ignoredInAverageBalance INTEGER,
    refund INTEGER,
    usesAccountOwners INTEGER,
    scheduledSplit TEXT,
    budgetItemPeriod TEXT
);
CREATE INDEX ZVTransactionSplitTransaction ON ZVTransactionSplit ("transaction", "index");

CREATE TABLE ZVImportPluginsList (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    pluginsClass TEXT
);

CREATE TABLE ZVImportPlugin (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    list TEXT,
    name TEXT,
    encoding TEXT,
    dateFormat TEXT,
    decimalSeparator TEXT,
    groupingSeparator TEXT,
    accountsMapping TEXT,
    transactionsMapping TEXT,
    splitsMapping TEXT,
    mappedValues TEXT,
    categorize INTEGER,
    setClearedStatusByDefault INTEGER,
    applyRules INTEGER,
    reconcile INTEGER,
    reconcileUsingName INTEGER,
    reconcileUsingDate INTEGER,
    numberOfDays INTEGER,
    updateDate INTEGER,
    updateValueDate INTEGER,
    updateName INTEGER,
    updateComment INTEGER,
    updateStatus INTEGER,
    showSettings INTEGER,
    showMapping INTEGER,
    CSV_separator TEXT,
    CSV_firstLine INTEGER,
    CSV_hasHeader INTEGER,
    CSV_accountNameColumn TEXT,
    CSV_accountNumberColumn TEXT,
    CSV_splitsCountColumn TEXT,
    XML_accountsPath TEXT,
    XML_accountNamePath TEXT,
    XML_accountNumberPath TEXT,
    XML_transactionsPath TEXT,
    XML_splitsPath TEXT,
    JSON_accountsPath TEXT,
    JSON_accountNamePath TEXT,
    JSON_accountNumberPath TEXT,
    JSON_transactionsPath TEXT,
    JSON_splitsPath TEXT
);
CREATE INDEX ZVImportPluginList ON ZVImportPlugin (list);

-- Schedules, their split templates and the lookups of their generated rows.
CREATE TABLE ZVScheduledTransaction (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    account TEXT,
    date TEXT,
    valueDate TEXT,
    "index" INTEGER,
    name TEXT,
    comment TEXT,
    useSumOfSplits INTEGER,
    amount TEXT,
    amountWithoutTaxes TEXT,
    taxesRate TEXT,
    payee TEXT,
    type TEXT,
    number TEXT,
    links BLOB,
    highlightColor TEXT,
    latitude REAL,
    longitude REAL,
    investmentTransactionInfo TEXT,
    accountInfo TEXT,
    frequency INTEGER,
    frequencyUnit INTEGER,
    numberOfOccurrences INTEGER,
    nextOccurrence INTEGER
);
CREATE INDEX ZVScheduledTransactionAccountInfo ON ZVScheduledTransaction (accountInfo);

CREATE TABLE ZVScheduledTransactionSplit (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    "transaction" TEXT,
    "index" INTEGER,
    amount TEXT,
    amountWithoutTaxes TEXT,
    taxesRate TEXT,
    taxesCategory TEXT,
    ratio TEXT,
    comment TEXT,
    project TEXT,
    category TEXT,
    linkedSplit TEXT,
    ignoredInBudgets INTEGER,
    invoice TEXT,
    ignoredInReports INTEGER,
    ignoredInAverageBalance INTEGER,
    refund INTEGER,
    usesAccountOwners INTEGER
);
CREATE INDEX ZVScheduledTransactionSplitTransaction ON ZVScheduledTransactionSplit ("transaction", "index");
CREATE INDEX ZVTransactionScheduledTransaction ON ZVTransaction (scheduledTransaction) WHERE scheduledTransaction IS NOT NULL;
CREATE INDEX ZVTransactionSplitScheduledSplit ON ZVTransactionSplit (scheduledSplit) WHERE scheduledSplit IS NOT NULL;

CREATE TABLE ZVInvestmentTransactionInfo (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    type TEXT,
    security TEXT,
    shares TEXT,
    commission TEXT
);

-- Owner shares of accounts, splits and rule parameters; the holder that loads a
-- row decides its class (no class column).
CREATE TABLE ZVOwner (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    parent TEXT,
    "index" INTEGER,
    person TEXT,
    ratio TEXT
);
CREATE INDEX ZVOwnerParent ON ZVOwner (parent, "index");

-- Reports, report groups and the inline report (no parent); "class" tells
-- them apart and group rows write only the columns up to "index".
CREATE TABLE ZVReport (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    name TEXT,
    icon BLOB,
    iconScale REAL,
    hidden INTEGER,
    parent TEXT,
    "index" INTEGER,
    currency TEXT,
    transactionsCondition TEXT,
    splitsCondition TEXT,
    usesValueDate INTEGER,
    type TEXT,
    groupingKeyPaths TEXT,
    startDate TEXT,
    period INTEGER,
    periodUnit INTEGER,
    addTotalPeriod INTEGER,
    addAveragePeriod INTEGER,
    groupsByParent INTEGER,
    comparisonKeyPath TEXT
);
CREATE INDEX ZVReportParent ON ZVReport (parent, "index");

-- Bank statements, and the detail records of bank accounts with the checkbooks
-- and cards of their checking record.
CREATE TABLE ZVBankStatement (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    account TEXT,
    date TEXT,
    name TEXT,
    startingBalance TEXT,
    endingBalance TEXT
);
CREATE INDEX ZVBankStatementAccount ON ZVBankStatement (account);
CREATE INDEX ZVTransactionStatement ON ZVTransaction (statement) WHERE statement IS NOT NULL;

CREATE TABLE ZVCheckingAccountInfo (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    account TEXT
);

CREATE TABLE ZVCheckbook (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    checkingAccountInfo TEXT,
    name TEXT,
    nextCheckNumber TEXT
);
CREATE INDEX ZVCheckbookCheckingAccountInfo ON ZVCheckbook (checkingAccountInfo);

CREATE TABLE ZVCard (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    checkingAccountInfo TEXT,
    name TEXT,
    number TEXT
);
CREATE INDEX ZVCardCheckingAccountInfo ON ZVCard (checkingAccountInfo);

CREATE TABLE ZVCreditCardAccountInfo (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    account TEXT,
    number TEXT,
    transfer TEXT,
    linkedTransaction TEXT
);

CREATE TABLE ZVSavingsAccountInfo (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    account TEXT,
    interest TEXT
);

CREATE TABLE ZVLoanAccountInfo (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    account TEXT,
    rate TEXT,
    transfer TEXT,
    linkedTransaction TEXT,
    linkedTransactionAmount TEXT
);

-- Budgets and groups ("class" tells them apart), their items, the items'
-- periods and the allocations between periods.
CREATE TABLE ZVBudget (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    name TEXT,
    icon BLOB,
    iconScale REAL,
    hidden INTEGER,
    parent TEXT,
    "index" INTEGER,
    comment TEXT,
    currency TEXT,
    accounts TEXT,
    remainingTransactionsAccounts TEXT
);
CREATE INDEX ZVBudgetParent ON ZVBudget (parent, "index");

CREATE TABLE ZVBudgetItem (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    budget TEXT,
    "index" INTEGER,
    category TEXT,
    amount TEXT,
    income INTEGER,
    startDate TEXT,
    endDate TEXT,
    duration INTEGER,
    durationUnit INTEGER
);
CREATE INDEX ZVBudgetItemBudget ON ZVBudgetItem (budget, "index");

CREATE TABLE ZVBudgetItemPeriod (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    item TEXT,
    "index" INTEGER,
    amount TEXT,
    startDate TEXT,
    endDate TEXT
);
CREATE INDEX ZVBudgetItemPeriodItem ON ZVBudgetItemPeriod (item, "index");

CREATE TABLE ZVBudgetItemPeriodAllocation (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    sender TEXT,
    receiver TEXT,
    amount TEXT
);
CREATE INDEX ZVBudgetItemPeriodAllocationSender ON ZVBudgetItemPeriodAllocation (sender);
CREATE INDEX ZVTransactionBudgetItemPeriod ON ZVTransaction (budgetItemPeriod) WHERE budgetItemPeriod IS NOT NULL;

-- Dated interest rates of savings accounts.
CREATE TABLE ZVInterestRate (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    savingsAccountInfo TEXT,
    date TEXT,
    rate TEXT
);
CREATE INDEX ZVInterestRateSavingsAccountInfo ON ZVInterestRate (savingsAccountInfo);

CREATE TABLE ZVCompany (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    "index" INTEGER,
    name TEXT,
    logo BLOB,
    logoScale REAL,
    identificationNumber TEXT,
    taxesNumber TEXT,
    address TEXT,
    phone TEXT,
    mail TEXT,
    webSite TEXT,
    nextInvoiceNumber TEXT,
    currency TEXT
);

CREATE TABLE ZVClient (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    name TEXT,
    icon BLOB,
    iconScale REAL,
    hidden INTEGER,
    parent TEXT,
    currency TEXT,
    address TEXT,
    phone TEXT,
    mail TEXT
);
CREATE INDEX ZVClientParent ON ZVClient (parent);

CREATE TABLE ZVInvoice (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    company TEXT,
    type TEXT,
    number TEXT,
    date TEXT,
    dueDate TEXT,
    title TEXT,
    comment TEXT,
    client TEXT,
    currency TEXT,
    discount TEXT
);
CREATE INDEX ZVInvoiceCompany ON ZVInvoice (company);
CREATE INDEX ZVInvoiceClient ON ZVInvoice (client);

CREATE TABLE ZVInvoiceItem (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    invoice TEXT,
    "index" INTEGER,
    title TEXT,
    details TEXT,
    amount TEXT,
    amountIncludesTaxes INTEGER,
    quantity TEXT,
    taxesName TEXT,
    taxesRate TEXT,
    taxesCategory TEXT,
    free INTEGER,
    category TEXT
);
CREATE INDEX ZVInvoiceItemInvoice ON ZVInvoiceItem (invoice, "index");
CREATE INDEX ZVInvoiceItemCategory ON ZVInvoiceItem (category);

CREATE TABLE ZVInvoiceTemplate (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    "index" INTEGER,
    name TEXT,
    content TEXT
);
CREATE INDEX ZVTransactionSplitInvoice ON ZVTransactionSplit (invoice) WHERE invoice IS NOT NULL;

-- Export configurations, their lists per writer class and the export data handlers.
CREATE TABLE ZVExportPluginsList (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    pluginsClass TEXT
);

CREATE TABLE ZVExportPlugin (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    list TEXT,
    name TEXT,
    encoding TEXT,
    dateFormat TEXT,
    decimalSeparator TEXT,
    groupingSeparator TEXT,
    transactionsFields TEXT,
    transactionsMapping TEXT,
    splitsFields TEXT,
    splitsMapping TEXT,
    mappedValues TEXT,
    showSettings INTEGER,
    showMapping INTEGER,
    CSV_separator TEXT,
    CSV_accountNameColumn TEXT,
    CSV_accountNumberColumn TEXT,
    JSON_accountsPath TEXT,
    JSON_accountNamePath TEXT,
    JSON_accountNumberPath TEXT,
    JSON_transactionsPath TEXT,
    JSON_splitsPath TEXT,
    XML_accountsPath TEXT,
    XML_accountNamePath TEXT,
    XML_accountNumberPath TEXT,
    XML_transactionsPath TEXT,
    XML_splitsPath TEXT
);
CREATE INDEX ZVExportPluginList ON ZVExportPlugin (list);

CREATE TABLE ZVExportDataHandler (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    name TEXT,
    pluginClass TEXT,
    plugin TEXT,
    dataURL TEXT
);

-- Statement sources: one table for every provider class, told apart by "class".
CREATE TABLE ZVImportDataProvider (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    class TEXT,
    name TEXT,
    pluginClass TEXT,
    plugin TEXT,
    lastImportDate TEXT,
    URL_dataURL TEXT,
    OFX_serverURL TEXT,
    OFX_login TEXT,
    OFX_organization TEXT,
    OFX_institutionID TEXT,
    OFX_accountType TEXT,
    OFX_bankID TEXT,
    OFX_brokerID TEXT,
    OFX_accountID TEXT
);

-- Bank aggregation providers (relayed and direct) in the providers' table.
ALTER TABLE ZVImportDataProvider ADD COLUMN Linxo_accountInfos TEXT;
ALTER TABLE ZVImportDataProvider ADD COLUMN Linxo_mail TEXT;
