/*
 * Declares a document whose database holds named items and whose questions are answered from
 * public fields. A test sets the answers first, acts on the document, then reads the counters and
 * the presented errors. The answers are given inside the call that asks, so no dialog or further
 * event is needed for them.
 */
#pragma once

#include "document/QBDocument.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QList>
#include <QUrl>

#include <atomic>
#include <functional>

class DocumentTestRoot : public QBDatabaseObject {
    QB_RUNTIME_CLASS(DocumentTestRoot)
public:
    const QString& name() const { return name_; }
    void setName(const QString& name) { setStoredValue<&DocumentTestRoot::setName>(name_, name); }

private:
    QString name_;
};

class DocumentTestItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(DocumentTestItem)
public:
    const QString& name() const { return name_; }
    void setName(const QString& name) { setStoredValue<&DocumentTestItem::setName>(name_, name); }

private:
    QString name_;
};

// A manager whose documents hold named items.
class DocumentTestManager : public QBDatabaseManager {
public:
    QString version() const override { return QStringLiteral("1.0"); }
    QString createStatementsFile() const override;
    const QBClass& rootObjectClass() const override { return DocumentTestRoot::staticClass(); }
    bool loadData(QBError* error) override;

    QStringList itemNames() const;
    DocumentTestItem* addItem(const QString& name);
};

// A document over DocumentTestManager whose questions a test answers.
class TestDocument : public QBDocument {
public:
    TestDocument() { setAutosaveDelay(-1); }

    std::unique_ptr<QBDatabaseManager> openDatabaseManager(const QUrl& url, bool readOnly, QBError* error) override {
        return QBDatabaseManager::open<DocumentTestManager>(url, this, readOnly, true, error);
    }
    // The cast is unchecked: it relies on openDatabaseManager() above, which opens a
    // DocumentTestManager.
    DocumentTestManager* manager() const { return static_cast<DocumentTestManager*>(databaseManager()); }

    void askAboutChangedFile(std::function<void(ConflictChoice)> answer) override {
        // Counted before answering, so the callback already sees this question in the total.
        ++conflictQuestions;
        answer(conflictAnswer);
    }
    void askToSaveBeforeClosing(std::function<void(CloseChoice)> answer) override {
        ++closeQuestions;
        answer(closeAnswer);
    }
    QUrl chooseSaveURL() override { return saveURL; }
    void presentError(const QBError& error) override { presented.append(error); }
    void savingThreadDidRunChanges() override {
        // Keeps the calling thread here, looking every 2 ms, until the test clears the flag; a
        // test can thus act while a save is under way, and must clear the flag for that save to go
        // on.
        while (holdSavingThread.load())
            QThread::msleep(2);
    }

    // Both questions are answered with Cancel unless the test chooses otherwise.
    ConflictChoice conflictAnswer = ConflictChoice::Cancel;
    CloseChoice closeAnswer = CloseChoice::Cancel;
    QUrl saveURL;
    int conflictQuestions = 0;
    int closeQuestions = 0;
    QList<QBError> presented;
    // Atomic because the test changes it on one thread while the saving thread polls it.
    std::atomic<bool> holdSavingThread{false};
};

QByteArray fileBytes(const QString& path);
// Runs the event loop until the document's save has ended.
QBError saveAndWait(QBDocument& document, const QUrl& url, QBDocument::SaveOperation operation);
