#pragma once

#include "platform/QBError.h"
#include "store/QBDatabaseManager.h"
#include "store/QBSynchronizationChangesGroup.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QBDatabaseManagerSynchronization;

inline const QString QBDatabaseSynchronizationSessionErrorDomain
    = QStringLiteral("QBDatabaseSynchronizationSessionErrorDomain");

// Merges one other copy of a document's database into the open document. The other copy
// is opened from a private copy of the file inside the session's working folder, so the
// file handed over is never written; its objects change in memory only and it is never
// saved. The comparison reads a fresh in-memory working copy of the document.
//
// Threads: createOtherDatabaseManager and computeChanges run on the session queue;
// prepareSynchronization, applyChanges and the release run on the main thread. progress,
// maxProgress and canceled are atomics read from any thread.
class QBDatabaseSynchronizationSession : public std::enable_shared_from_this<QBDatabaseSynchronizationSession> {
public:
    using Opener = std::function<std::unique_ptr<QBDatabaseManager>(const QUrl& URL, QBError* error)>;

    enum Error {
        OtherCopyMissingError = 1,
        OtherCopyDamagedError = 2,
    };

    // Opens managers of class M: no document, writable, not deleted on release.
    template <class M>
    static Opener openerForClass()
    {
        return [](const QUrl& URL, QBError* error) -> std::unique_ptr<QBDatabaseManager> {
            return QBDatabaseManager::open<M>(URL, nullptr, false, false, error);
        };
    }
    // Makes the queue start sessions that open the other copy as an M.
    template <class M>
    static void registerWithSynchronization(QBDatabaseManagerSynchronization& synchronization)
    {
        registerWithSynchronization(synchronization, openerForClass<M>());
    }
    static void registerWithSynchronization(QBDatabaseManagerSynchronization& synchronization, Opener opener);

    // Chooses the working folder; opens nothing.
    QBDatabaseSynchronizationSession(QBDatabaseManagerSynchronization& synchronization, const QUrl& otherDatabaseURL,
                                     Opener opener);
    ~QBDatabaseSynchronizationSession();
    QBDatabaseSynchronizationSession(const QBDatabaseSynchronizationSession&) = delete;
    QBDatabaseSynchronizationSession& operator=(const QBDatabaseSynchronizationSession&) = delete;

    // The folder "Synchronization Sessions" inside the support folder.
    static QString tempDirectory();
    // Entries of tempDirectory() older than this many seconds go at the first session.
    static constexpr qint64 MaximumWorkingFolderAge = 86400;

    // Session queue. Opens the other copy (replacing any earlier one): an archive through
    // the bounded extraction (the entry with the document extension), else the file; the
    // file is checked with PRAGMA quick_check before it is loaded. False with the error
    // when there is no other copy, it cannot be extracted, checked or opened.
    bool createOtherDatabaseManager(QBError* error = nullptr);
    // Main thread: the document aligns its IDs with the other copy, then a fresh working copy.
    void prepareSynchronization();
    // Session queue: compares the working copy with the other copy and fills changes().
    void computeChanges();
    // Main thread: applies every change's choice, then answers the pending object requests.
    void applyChanges();
    void cancel() { canceled_.store(true); }
    // Main thread: withdraws the other copy's queued notifications and lets it go.
    void releaseOtherDatabaseManager();

    QBDatabaseManager& originalDatabaseManager() const { return original_; }
    QBDatabaseManagerSynchronization& synchronization() const { return synchronization_; }
    const QUrl& otherDatabaseURL() const { return otherDatabaseURL_; }
    const QString& workingDirectory() const { return workingDirectory_; }
    QBDatabaseManager* otherDatabaseManager() const { return other_.get(); }
    QBDatabaseManager* databaseManager() const { return working_.get(); }
    quint64 currentStep() const { return currentStep_; }
    void setCurrentStep(quint64 step) { currentStep_ = step; }
    quint64 numberOfSteps() const;
    const QList<QBSynchronizationChangesGroupPtr>& changes() const { return changes_; }
    quint64 progress() const { return progress_.load(); }
    quint64 maxProgress() const { return maxProgress_.load(); }
    bool isCanceled() const { return canceled_.load(); }
    const QImage& otherIcon() const { return otherIcon_; }
    void setOtherIcon(const QImage& icon) { otherIcon_ = icon; }
    // The extension of the database inside an archive ("zdb" unless the program registers another).
    const QString& documentExtension() const { return documentExtension_; }
    void setDocumentExtension(const QString& extension) { documentExtension_ = extension; }

private:
    static void purgeOldWorkingFolders();
    bool makeWorkingDirectory(QBError* error);
    QString databaseFileToOpen(QBError* error);
    QString extractDatabase(QBError* error);
    static bool checkDatabase(const QString& path, QBError* error);
    static bool otherCopyDamaged(const QBError& failure, QBError* error);
    void compareLocalObjects(const QStringList& IDs, QList<QBSynchronizationChangesGroupPtr>& groups);
    void compareOtherObjects(const QStringList& IDs, QList<QBSynchronizationChangesGroupPtr>& groups);
    QBDatabaseObject* liveObject(const QBDatabaseManager& manager, const QString& ID) const;

    QBDatabaseManagerSynchronization& synchronization_;
    QBDatabaseManager& original_;
    QUrl otherDatabaseURL_;
    Opener opener_;
    QString workingDirectory_;
    QString documentExtension_;
    std::unique_ptr<QBDatabaseManager> other_;
    std::unique_ptr<QBDatabaseManager> working_;
    quint64 currentStep_ = 0;
    QList<QBSynchronizationChangesGroupPtr> changes_;
    std::atomic<quint64> progress_{0};
    std::atomic<quint64> maxProgress_{0};
    std::atomic<bool> canceled_{false};
    QImage otherIcon_;
};
