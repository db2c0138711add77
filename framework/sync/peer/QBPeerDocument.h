#pragma once

#include <QString>

#include <functional>

// What the peer synchronization asks of the open document; the document layer
// implements it over the document's save-and-zip, restore and synchronization.
// Every completion runs on the main thread.
class QBPeerDocument {
public:
    virtual ~QBPeerDocument() = default;
    // The ID of the document's root object; two copies of one document share it.
    virtual QString rootObjectID() const = 0;
    // False for a document never saved.
    virtual bool hasFile() const = 0;
    // The document file's name without its extension; empty when never saved.
    virtual QString name() const = 0;
    // Counts every change of the document's contents (edits, restores, merges).
    virtual quint64 changeCount() const = 0;
    // Saves, then zips the file into a new temporary archive that the caller deletes.
    virtual void saveAndZip(std::function<void(const QString& archivePath, const QString& error)> completion) = 0;
    // Puts the archive's document in place of this one (the current file kept as a
    // version first); the archive is not needed once this returns.
    virtual void unzipAndRestore(const QString& archivePath, std::function<void(const QString& error)> completion) = 0;
    // Synchronizes with the archive in the foreground (the review sheet shown).
    virtual void synchronizeWithArchive(const QString& archivePath,
                                        std::function<void(bool cancelled, const QString& error)> completion) = 0;
};
