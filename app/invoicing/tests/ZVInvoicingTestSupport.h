/*
 * Gives the invoicing tests a ready document holding one currency and one company, and short ways
 * to bill and pay in it. SetUp builds on the base fixture, which supplies the manager and the
 * library the helpers rely on. The helpers create their objects in that manager and attach them to
 * their owner: invoices and clients to the library, items to an invoice, payments to an account.
 */
#pragma once

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVModelSupport.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

// A document with a euro currency and one company, and helpers to bill and pay.
class ZVInvoicingTest : public ZVModelTest {
public:
    // Figures are written as text so that they become exact decimals. A null pointer means a value
    // left unset, which is not the same as "0".
    struct ItemFigures {
        const char* amount;
        const char* quantity = nullptr;
        const char* rate = nullptr;
        bool includesTaxes = false;
        bool free = false;
    };

protected:
    // The base class goes first: the manager and the library used below exist only after it has
    // run.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency(QStringLiteral("EUR"));
        company = QBDatabaseObject::create<ZVCompany>(manager.get());
        ZVLibraryInvoicing::of(library).addCompanies({company});
    }

    // Without a currency the invoice is left with the one it gets by itself, the euro in these
    // tests.
    ZVInvoice* addInvoice(ZVCurrency* currency = nullptr)
    {
        auto* invoice = QBDatabaseObject::create<ZVInvoice>(manager.get());
        if (currency)
            invoice->setCurrency(currency);
        ZVLibraryInvoicing::of(library).addInvoices({invoice});
        return invoice;
    }

    ZVInvoiceItem* addItem(ZVInvoice* invoice, const ItemFigures& figures, ZVCategory* category = nullptr)
    {
        auto* item = QBDatabaseObject::create<ZVInvoiceItem>(manager.get());
        // Unset figures are stored as not-a-number: an item without a quantity counts its amount
        // once, and one without a rate bears no taxes.
        const auto optional = [](const char* text) {
            return text ? QBDecimal::fromString(QString::fromLatin1(text)) : QBDecimal::notANumber();
        };
        item->setAmount(optional(figures.amount));
        item->setQuantity(optional(figures.quantity));
        item->setTaxesRate(optional(figures.rate));
        item->setAmountIncludesTaxes(figures.includesTaxes);
        item->setFree(figures.free);
        item->setCategory(category);
        // Attached last, so the item joins the invoice with its figures complete.
        invoice->addItems({item});
        return item;
    }

    ZVAccount* accountIn(ZVCurrency* currency)
    {
        ZVAccount* account = addAccount(QStringLiteral("Bank ") + currency->code());
        account->setCurrency(currency);
        return account;
    }

    // One transaction of one split paying the invoice.
    ZVTransaction* pay(ZVInvoice* invoice, ZVAccount* account, const QString& amount,
                       const ZVTransactionStatus* status = ZVTransactionStatus::clearedStatus())
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setStatus(status);
        ZVAbstractTransactionSplit* split = transaction->addSplit();
        // The amount is in the currency of the account, not of the invoice: 20 from a dollar
        // account at a rate of 0.5 pays 10 euros.
        split->setAmount(decimal(amount));
        split->setInvoice(invoice);
        account->addTransactions({transaction});
        return transaction;
    }

    // Without a parent the client goes to the top level, for the library itself acts as a parent
    // of clients.
    QBZVClient* addClient(const QString& name, ZVAbstractClientParent* parent = nullptr)
    {
        auto* client = QBDatabaseObject::create<QBZVClient>(manager.get());
        (parent ? parent : &ZVLibraryInvoicing::of(library))->addClients({client});
        client->setName(name);
        return client;
    }

    ZVClientsGroup* addClientsGroup(const QString& name, ZVAbstractClientParent* parent = nullptr)
    {
        auto* group = QBDatabaseObject::create<ZVClientsGroup>(manager.get());
        (parent ? parent : &ZVLibraryInvoicing::of(library))->addClients({group});
        group->setName(name);
        return group;
    }

    // Set by SetUp and not renewed here when a test reopens the document; after that, tests reach
    // the company and the currency through the reloaded objects.
    ZVCurrency* euro = nullptr;
    ZVCompany* company = nullptr;
};
