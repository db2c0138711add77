#pragma once

// Small stored classes and a document fixture for the copy, operation and
// synchronization tests (store_tests and sync_tests both build it).
//
// The classes keep the plain column-list form and are not declared, so they are
// not registered: the stored-class conformance suite leaves them out (its
// manager has no tables for them), and their comparisons are written by hand
// for the synchronization tests to check.

#include "platform/QBCurrencyProtocol.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "store/QBLibraryObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Priority 10: committed before what refers to it.
class TestCurrency : public QBDatabaseObject, public QBCurrencyProtocol {
    QB_RUNTIME_CLASS(TestCurrency)

public:
    QString code() const override { return code_; }
    QString symbol() const override { return code_ == QStringLiteral("EUR") ? QStringLiteral("€") : code_; }
    std::int16_t fractionDigits() const override { return 2; }
    QBDecimal changeRate() const override { return QBDecimal(1); }
    void setCode(const QString& code) { setStoredValue<&TestCurrency::setCode>(code_, code); }
    QString synchronizationDescription() const override { return QStringLiteral("Currency ") + code_; }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

private:
    QString code_;
};

// An owned sub-object whose owner compares it inline.
class TestNote : public QBDatabaseObject {
    QB_RUNTIME_CLASS(TestNote)

public:
    const QString& text() const { return text_; }
    void setText(const QString& text) { setStoredValue<&TestNote::setText>(text_, text); }
    bool shouldSynchronizeProperties() const override { return synchronizesItself_; }
    void setSynchronizesItself(bool value) { synchronizesItself_ = value; }
    QString synchronizationDescription() const override { return QStringLiteral("Note ") + text_; }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

private:
    QString text_;
    bool synchronizesItself_ = false;
};

// Priority 20: a library object with a currency reference.
class TestAccount : public QBLibraryObject {
    QB_RUNTIME_CLASS(TestAccount)

public:
    TestCurrency* currency() const { return currency_; }
    void setCurrency(TestCurrency* currency)
    {
        setStoredValue<&TestAccount::setCurrency>(currency_, currency);
    }
    QString synchronizationDescription() const override { return QStringLiteral("Account ") + name(); }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

private:
    TestCurrency* currency_ = nullptr;
};

// A manager whose documents hold the test classes' tables.
class LibraryTestManager : public QBDatabaseManager {
public:
    QString createStatementsFile() const override;
};

// A new document in a temporary folder, with an undo manager.
struct TestDocument {
    TestDocument();
    QTemporaryDir folder;
    std::unique_ptr<LibraryTestManager> manager;

    template <class T>
    T* create()
    {
        return QBDatabaseObject::create<T>(manager.get());
    }
};

// Processes events until the condition holds or the time runs out.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000);
