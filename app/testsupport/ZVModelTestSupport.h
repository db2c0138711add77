#pragma once

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/QBDecimal.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"

class ZVAbstractAccount;
class ZVAccount;
class ZVAccountsGroup;
class ZVCategory;
class ZVCategoryParent;
class ZVCurrency;
class ZVTax;

// A document that counts as open in a window (computations and downloads run
// only for such documents).
class ZVTestDocument : public QBDatabaseManagerDocument {};

// A fresh writable document in a temporary folder, with helpers to fill it.
// Undo steps are explicit: step() runs a block as one undo group.
class ZVModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A document at that file name in the test's folder (created when missing).
    std::unique_ptr<ZVDatabaseManager> openDocument(const QString& fileName, bool readOnly = false);
    // Saves, closes and opens the document again.
    void saveAndReopen();
    void step(const std::function<void()>& block);
    void undo();
    void redo();

    ZVCurrency* addCurrency(const QString& code, const QString& rate = QStringLiteral("1"));
    ZVAccount* addAccount(const QString& name, ZVAbstractAccountParent* parent = nullptr);
    ZVAccountsGroup* addGroup(const QString& name, ZVAbstractAccountParent* parent = nullptr);
    ZVCategory* addCategory(const QString& name, ZVCategoryParent* parent = nullptr);
    ZVTax* addTax(const QString& name, const QString& rate = QStringLiteral("0"));

    static QBDecimal decimal(const QString& text) { return QBDecimal::fromString(text); }

    QTemporaryDir folder;
    ZVTestDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
};
