/*
 * A new record starts with the import action and keeps it until setAction replaces it.
 */
#include "import/session/ZVImportedTransaction.h"

#include "import/session/ZVImportedTransactionAction.h"
#include "import/session/ZVTransactionsMatch.h"

ZVImportedTransaction::ZVImportedTransaction() : action_(ZVImportedTransactionAction::importAction()) {}
ZVImportedTransaction::~ZVImportedTransaction() = default;
