/*
 * Builds the smallest ledger a bench can add transactions to. Nothing exists before open() is
 * called, and manager and account stay null until then.
 */
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QtGlobal>
#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBError.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"

// A new document in a folder of its own holding one account in euros, undo off: the
// ledger the transaction benches fill with their rows.
struct BenchLedger {
    class Document : public QBDatabaseManagerDocument {};

    // Members are destroyed in reverse order: the manager goes first, while the document whose
    // address it was given still exists, and the folder with the database file is removed last.
    QTemporaryDir folder;
    Document document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVAccount* account = nullptr;

    void open()
    {
        QBError error;
        manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath(QStringLiteral("bench.zdb"))),
                                                             &document, false, false, &error);
        if (!manager)
            qFatal("cannot create the bench document: %s", qPrintable(error.message()));
        // Switched off before the currency and the account are made, so that neither registers an
        // undo step.
        manager->undoManager()->disableUndoRegistration();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        manager->library()->addCurrencies({currency});
        account = QBDatabaseObject::create<ZVAccount>(manager.get());
        account->setCurrency(currency);
        manager->library()->addAccounts({account});
    }
};
