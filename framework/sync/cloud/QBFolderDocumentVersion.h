#pragma once

#include "store/QBDocumentVersion.h"

// A version backed by one archive in the synchronized folder.
class QBFolderDocumentVersion : public QBDocumentVersion {
public:
    QBFolderDocumentVersion(const QString& path, const QDateTime& modificationDate, const QString& title, bool conflict);

    const QString& path() const { return path_; }
    // The path and the modification time: a rewritten file is a new version.
    QString ID() const override;
    // Copies the archive to a temporary file first: a sync client may replace it mid-read.
    void getData(DataCompletion completion, ProgressHandler progress) override;
    // Deletes the merged conflict copy.
    void resolveConflict() override;

private:
    QString path_;
};
