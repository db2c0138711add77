#pragma once

#include "store/QBDocumentVersion.h"
#include "sync/cloud/QBDropboxEntry.h"

class QBDropboxManager;

// A version backed by one Dropbox file; each new upload of the file (a new revision) is
// a new version.
class QBDropboxDocumentVersion : public QBDocumentVersion {
public:
    QBDropboxDocumentVersion(QBDropboxManager& client, QBDropboxFilePtr file, const QString& title, bool conflict);

    const QBDropboxFilePtr& file() const { return file_; }
    // "<file ID>|rev:<revision>".
    QString ID() const override;
    // Downloads into a new temporary file named after the file (a plain, unique name).
    void getData(DataCompletion completion, ProgressHandler progress) override;
    // Deletes the file on Dropbox, without waiting.
    void resolveConflict() override;

private:
    QBDropboxManager& client_;
    QBDropboxFilePtr file_;
};
