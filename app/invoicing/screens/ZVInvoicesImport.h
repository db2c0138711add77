#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QBDatabaseManager;
class QBDateFormatter;
class QBNumberFormatter;
class ZVInvoice;

// Invoices read from the rows of a CSV file: a row is an invoice, or one of its
// items when its "isAnItem" cell is true ("Yes" or "1"). Names, codes and paths
// that match nothing and unreadable numbers and dates leave the setters'
// defaults in place (Invoice, the first company, the first currency); item rows
// before the first invoice are skipped.
class ZVInvoicesImport {
public:
    // The key paths the columns map to, in the panel's order.
    static QStringList fields();
    // New invoices of the document with their items, not yet in its list.
    static QList<ZVInvoice*> importRows(QBDatabaseManager* manager, const QVariantList& rows, const QVariantMap& mapping,
                                        const QBDateFormatter& dates, const QBNumberFormatter& numbers);
};
