/*
 * Defines the runtime classes of three small stored types, their comparisons, and a document that
 * opens on a fresh folder. The TestDocument constructor writes the table definitions to a file,
 * keeps its path in a static string, and then opens a LibraryTestManager, whose
 * createStatementsFile() answers that path. A comparison starts from the base class's changes and
 * appends one of its own when the compared member calls for it.
 */
#include "LibraryTestSupport.h"

#include "ZVTestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

// A column named in these lists must also stand in the CREATE TABLE text of TestDocument, under
// the same name.
QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QStringLiteral("TestCurrency"),
                            QList<QBStoredColumn>{{QStringLiteral("code"), QBColumnEncoding::String}}, 10),
                           TestCurrency, QBDatabaseObject, [](QBClassBuilder<TestCurrency>& c) {
                               c.property(QStringLiteral("code"), &TestCurrency::code, &TestCurrency::setCode);
                               c.creatable();
                           })

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QStringLiteral("TestNote"),
                            QList<QBStoredColumn>{{QStringLiteral("text"), QBColumnEncoding::String}}, 15),
                           TestNote, QBDatabaseObject, [](QBClassBuilder<TestNote>& c) {
                               c.property(QStringLiteral("text"), &TestNote::text, &TestNote::setText);
                               c.creatable();
                           })

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QStringLiteral("TestAccount"),
                            QList<QBStoredColumn>{{QStringLiteral("currency"), QBColumnEncoding::Reference}}, 20),
                           TestAccount, QBLibraryObject, [](QBClassBuilder<TestAccount>& c) {
                               // The reference goes through a typed pointer here, while its table
                               // column is TEXT.
                               c.property(QStringLiteral("currency"), &TestAccount::currency,
                                          &TestAccount::setCurrency);
                               c.creatable();
                           })

QBSynchronizationChangeList TestCurrency::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    auto* currency = dynamic_cast<TestCurrency*>(other);
    // An object of another class has no code to compare, so the base's changes are the whole
    // answer.
    if (!currency)
        return changes;
    if (auto change = QBSynchronizationChange::compareValue(
            code_, this, currency->code_, other, QStringLiteral("Currency.code"),
            [](QBDatabaseObject* target, const QVariant& value) {
                // The setter runs on the target handed in, not on this, so the same change can be
                // applied to whichever side is given. The cast relies on that target being a
                // TestCurrency.
                static_cast<TestCurrency*>(target)->setCode(value.toString());
            }))
        changes.append(change);
    return changes;
}

QBSynchronizationChangeList TestNote::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    auto* note = dynamic_cast<TestNote*>(other);
    // As for the currency: without a note on the other side, the base's changes stand alone.
    if (!note)
        return changes;
    if (auto change = QBSynchronizationChange::compareValue(
            text_, this, note->text_, other, QStringLiteral("Note.text"),
            [](QBDatabaseObject* target, const QVariant& value) {
                static_cast<TestNote*>(target)->setText(value.toString());
            }))
        changes.append(change);
    return changes;
}

QBSynchronizationChangeList TestAccount::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBLibraryObject::compareWithObject(other);
    auto* account = dynamic_cast<TestAccount*>(other);
    if (!account)
        return changes;
    if (auto change = QBSynchronizationChange::compareReference(
            currency_, this, account->currency_, other, QStringLiteral("Account.currency"),
            [](QBDatabaseObject* target, QBDatabaseObject* value) {
                // A value that is not a TestCurrency becomes null in the cast, so applying it
                // clears the reference.
                static_cast<TestAccount*>(target)->setCurrency(dynamic_cast<TestCurrency*>(value));
            }))
        changes.append(change);
    return changes;
}

namespace {
QString& schemaPath()
{
    // One path for the whole process: the document made last sets it, and it is empty before the
    // first.
    static QString path;
    return path;
}
} // namespace

QString LibraryTestManager::createStatementsFile() const
{
    return schemaPath();
}

TestDocument::TestDocument()
{
    // The folder is declared before the manager in TestDocument, so the manager is destroyed
    // before the directory is removed.
    const QString schema = folder.filePath(QStringLiteral("test.sql"));
    QFile file(schema);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // TestAccount's own column list names currency alone; its table also needs the columns beyond
    // that list.
    file.write("CREATE TABLE TestCurrency (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT, code TEXT);\n"
               "CREATE TABLE TestNote (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT, text TEXT);\n"
               "CREATE TABLE TestAccount (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT, class TEXT,"
               " name TEXT, icon BLOB, iconScale INTEGER, hidden INTEGER, currency TEXT);\n");
    // Closing writes out what QFile still buffers, so that a reader opening the path finds the
    // full text.
    file.close();
    // Must come before the open below, or createStatementsFile() would answer an empty path or
    // that of an earlier document.
    schemaPath() = schema;
    QBError error;
    manager = QBDatabaseManager::open<LibraryTestManager>(QUrl::fromLocalFile(folder.filePath(QStringLiteral("doc.zdb"))),
                                                   nullptr, false, true, &error);
    // A constructor cannot use the ASSERT macros, so after a failed open the test is marked failed
    // but goes on with a null manager.
    EXPECT_NE(manager, nullptr) << error.message().toStdString();
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    return ZVTestEnvironment::waitUntil(condition, milliseconds);
}
