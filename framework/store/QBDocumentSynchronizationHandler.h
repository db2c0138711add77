#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include "platform/QBClass.h"
#include "platform/QBError.h"
#include "platform/QBRuntimeObject.h"

class QBDatabaseManager;

// The base of a document's synchronization transports, registered as plug-ins
// of this type (QBPluginsManager). The manager makes one per registered class
// and keeps its state (active, last synchronization date) in the document's
// QBSynchronizationHandler table, under the handler's short name.
class QBDocumentSynchronizationHandler : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBDocumentSynchronizationHandler)
public:
    QBDocumentSynchronizationHandler();
    ~QBDocumentSynchronizationHandler() override;

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }

    // The transport's short name ("iCloud", "Dropbox"): the key of its state
    // row. Empty for the base class.
    virtual QString description() const { return {}; }
    // Identifies this machine: its first network interface's hardware address.
    virtual QString identifier() const;

    bool isActive() const { return active_; }
    // Takes effect only when the handler can synchronize; a change starts or
    // stops the transport (activeDidChange).
    void setActive(bool active);
    virtual bool canSynchronize() const { return true; }
    const QDateTime& lastSynchronizationDate() const { return lastSynchronizationDate_; }
    void setLastSynchronizationDate(const QDateTime& date) { lastSynchronizationDate_ = date; }

    // True when active and no versions wait to be synchronized.
    bool shouldProcess() const { return isActive() && !hasVersionsWaiting(); }
    virtual bool hasVersionsWaiting() const { return false; }
    // Publishes a zip archive of the saved database; the base accepts it.
    virtual bool handleArchiveURL(const QUrl& archive, QBError* error = nullptr);
    // Stops background activity (nothing in the base).
    virtual void deactivate() {}
    // Inactive, with no last synchronization date.
    void reset();

protected:
    virtual void activeDidChange() {}

private:
    QBDatabaseManager* databaseManager_ = nullptr;
    bool active_ = false;
    QDateTime lastSynchronizationDate_;
};
