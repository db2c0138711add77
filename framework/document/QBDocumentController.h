#pragma once

#include "document/QBDocumentRecovery.h"
#include "platform/QBError.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QBDocument;
class QBSessionStateMonitor;
class QBUserDefaults;

// The program's list of open documents and of recently used files.
//
// Opening and creating go through a document factory that the program registers:
// the framework knows the document contract, not the program's document class.
class QBDocumentController : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumRecentDocumentCount = 10;
    static constexpr const char* recentDocumentsKey = "QBRecentDocuments";

    using DocumentFactory = std::function<std::unique_ptr<QBDocument>()>;
    // The document (nullptr on failure), whether it was open already, and the error.
    using OpenCompletion = std::function<void(QBDocument* document, bool wasAlreadyOpen, const QBError& error)>;

    explicit QBDocumentController(QBUserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~QBDocumentController() override;

    // The program's controller; made on first use over the standard user defaults.
    static QBDocumentController* sharedDocumentController();
    // Replaces the shared controller (tests); the previous one is not deleted.
    static void setSharedDocumentController(QBDocumentController* controller);

    void setDocumentFactory(DocumentFactory factory) { factory_ = std::move(factory); }
    bool hasDocumentFactory() const { return bool(factory_); }

    // Most recent first, at most maximumRecentDocumentCount, read anew on every call.
    QList<QUrl> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QUrl& url);
    void removeRecentDocumentURL(const QUrl& url);
    void clearRecentDocuments();

    QList<QBDocument*> documents() const;
    QBDocument* documentForURL(const QUrl& url) const;
    // The controller owns added documents until they close.
    void addDocument(std::unique_ptr<QBDocument> document);

    // Opens `url`, or hands back the document already showing it. In the
    // background (the program's way) the completion comes once the document
    // has loaded on its worker; otherwise before this returns.
    void openDocumentWithContentsOfURL(const QUrl& url, bool display, const OpenCompletion& completion);
    bool opensDocumentsInBackground() const { return opensInBackground_; }
    void setOpensDocumentsInBackground(bool background) { opensInBackground_ = background; }
    // Documents added, or being loaded to be added.
    bool hasOpenOrOpeningDocuments() const { return !documents_.empty() || !loads_.empty(); }
    // A new untitled document; nullptr with `error` set when none could be made.
    QBDocument* openUntitledDocumentAndDisplay(bool display, QBError* error);
    // A new untitled document holding the source's contents as they stand,
    // taken as a new document by the synchronization (new root identifier,
    // inactive handlers).
    QBDocument* duplicateDocument(QBDocument* source, bool display, QBError* error);
    // A new untitled document holding the contents of a document file (a version
    // found on a synchronization service), taken as a new document by the
    // synchronization like a duplicate, so that it never publishes over the copy it
    // came from. The file itself is left where it is.
    QBDocument* makeUntitledDocumentWithContentsOfURL(const QUrl& url, bool display, QBError* error);
    // A kept version of a document, opened read-only (viewing mode).
    QBDocument* openVersion(const QUrl& versionURL, bool display, QBError* error);
    // At start, before any document: the working copies of dead processes
    // with unwritten changes, each offered to `shouldRecover` (the default
    // asks: Recover / Discard). A recovered copy becomes an untitled document
    // named after its origin; the copy itself goes either way.
    QList<QBDocument*> recoverDocuments(const std::function<bool(const QBDocumentRecovery::Record&)>& shouldRecover = {});

    // Locks the documents with a password when the monitor reports that the
    // machine sleeps or the session goes away (the program passes the shared monitor).
    void monitorSessionState(QBSessionStateMonitor* monitor);

    // Closes after the document agreed (saved, or the user chose); false when cancelled.
    void closeDocument(QBDocument* document, const std::function<void(bool closed)>& completion);
    // Quit: closes every document in turn; stops at the first that refuses.
    void closeAllDocuments(const std::function<void(bool allClosed)>& completion);

signals:
    void documentAdded(QBDocument* document);
    void documentRemoved(QBDocument* document);
    void recentDocumentsChanged();

private:
    // A document loading in the background, with everyone waiting for it.
    struct PendingLoad {
        QUrl url;
        std::unique_ptr<QBDocument> document;
        bool display = false;
        std::vector<OpenCompletion> completions;
    };
    void loadDocumentInBackground(std::unique_ptr<QBDocument> document, const QUrl& url, bool display,
                                  const OpenCompletion& completion);
    void backgroundLoadDidEnd(QBDocument* document, const QBError& error);
    void documentDidOpen(std::unique_ptr<QBDocument> document, const QUrl& url, bool display);
    void documentDidClose(QBDocument* document);
    void closeNextDocument(QList<QBDocument*> remaining, const std::function<void(bool)>& completion);
    void storeRecentDocuments(const QList<QUrl>& urls);
    QBUserDefaults* defaults() const;

    QBUserDefaults* defaults_ = nullptr;
    DocumentFactory factory_;
    std::vector<std::unique_ptr<QBDocument>> documents_;
    std::vector<PendingLoad> loads_;
    bool opensInBackground_ = false;
};
