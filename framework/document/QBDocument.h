#pragma once

#include "platform/QBError.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QBDatabaseManager;

// A document the document controller opens, saves and closes.
//
// This is the contract the application shell and the controller rely on; the
// working copy, saving and locking live in the subclasses' machinery.
class QBDocument : public QObject {
    Q_OBJECT
public:
    explicit QBDocument(QObject* parent = nullptr);
    ~QBDocument() override;

    // Where the document lives on disk; empty for an untitled document.
    QUrl fileURL() const { return fileURL_; }
    virtual void setFileURL(const QUrl& url);

    // The name shown in the window title and the recent list: the file's base name,
    // or "Untitled" for a document never saved.
    virtual QString displayName() const;

    // Reads the document at `url`; false with `error` set leaves the document empty.
    virtual bool readFromURL(const QUrl& url, QBError* error) = 0;
    // Prepares a new, empty document.
    virtual bool initializeUntitled(QBError* error) = 0;

    // The manager of the document's objects, or nullptr before a read.
    virtual QBDatabaseManager* databaseManager() const { return nullptr; }

    // Builds and shows the document's windows; the default has none.
    virtual void showWindows() {}
    // Closes the windows and removes the document from its controller.
    virtual void close();

signals:
    void fileURLChanged(const QUrl& url);
    void didClose(QBDocument* document);

private:
    QUrl fileURL_;
};
