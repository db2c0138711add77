/*
 * Gives tests two documents that start from the same stored content, so that one side can be
 * changed and the other examined. makeTwoCopies saves the first document, copies its file on disk
 * and reads the copy into the second; addPerson and holdsPerson then make and look up a difference
 * between them. SetUp points XDG_DATA_HOME at a temporary folder and TearDown restores it, so both
 * documents must be used between the two.
 */
#pragma once

#include "ZVTestEnvironment.h"

#include "accounts/ZVPerson.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "shell/ZVDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// Two copies of one saved document, as two devices that synchronize hold them, with the
// settings folder of the test's own.
class PeerDocumentsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so its earlier value is kept for the tests
        // that follow.
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    }
    void TearDown() override
    {
        // Objects released with deleteLater are destroyed here, while the variable still names the
        // temporary folder.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qputenv("XDG_DATA_HOME", previousDataHome);
    }

    // Saves `a` untitled as "Household.zdb" and opens a file copy of it in `b`.
    testing::AssertionResult makeTwoCopies(ZVDocument& a, ZVDocument& b)
    {
        const QUrl urlA = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Household.zdb")));
        const QUrl urlB = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Copy.zdb")));
        if (!a.initializeUntitled(nullptr) || !saveAs(a, urlA))
            return testing::AssertionFailure() << "the first copy was not saved";
        // QFile::copy refuses to overwrite, so a second call in the same test fails at this point.
        if (!QFile::copy(urlA.toLocalFile(), urlB.toLocalFile()))
            return testing::AssertionFailure() << "the file was not copied";
        QBError error;
        if (!b.readFromURL(urlB, &error))
            return testing::AssertionFailure() << error.message().toStdString();
        return testing::AssertionSuccess();
    }

    static void addPerson(ZVDocument& document, const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(document.databaseManager());
        person->setName(name);
        static_cast<ZVDatabaseManager*>(document.databaseManager())->library()->addAccounts({person});
    }
    static bool holdsPerson(QBDocument& document, const QString& name)
    {
        // A deleted person counts as absent, even if the manager still lists it.
        for (ZVPerson* person : document.databaseManager()->objectsOfClass<ZVPerson>())
            if (!person->isDeleted() && person->name() == name)
                return true;
        return false;
    }
    static bool saveAs(ZVDocument& document, const QUrl& url)
    {
        // Success arrives as a null error, so the optional tells "not called yet" from "called
        // without an error".
        std::optional<QBError> outcome;
        document.saveDocumentAs(url, [&outcome](const QBError& error) { outcome = error; });
        return ZVTestEnvironment::waitUntil([&] { return outcome.has_value(); }) && outcome->isNull();
    }

    QTemporaryDir dataHome;
    QTemporaryDir folder;
    QByteArray previousDataHome;
};
