#pragma once

#include "sync/peer/QBPeerDocument.h"

#include <QPointer>

#include <memory>

class QBDatabaseManager;
class ZVDocument;

// The open document as a local-network peer sees it: its root's ID, its file,
// a count of its changes, and the document's save-and-zip, restore and
// foreground synchronization. A document gone meanwhile answers as one never
// saved, and its completions report the error.
class ZVPeerDocument : public QBPeerDocument {
public:
    explicit ZVPeerDocument(ZVDocument* document);

    QString rootObjectID() const override;
    bool hasFile() const override;
    QString name() const override;
    // A restore replaces the manager: the count then moves on past every count
    // the former manager gave.
    quint64 changeCount() const override;
    void saveAndZip(std::function<void(const QString& archivePath, const QString& error)> completion) override;
    void unzipAndRestore(const QString& archivePath, std::function<void(const QString& error)> completion) override;
    void synchronizeWithArchive(const QString& archivePath,
                                std::function<void(bool cancelled, const QString& error)> completion) override;

private:
    static QString documentClosedError();

    QPointer<ZVDocument> document_;
    mutable std::weak_ptr<QBDatabaseManager> countedManager_;
    mutable quint64 managerGenerations_ = 0;
};
