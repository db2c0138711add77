/*
 * Keeps the open documents and the list of recently used files, and makes new documents through a
 * registered factory. Whichever way a document is made, ownership ends in `addDocument`, which
 * wires its close and save signals, and `documentDidClose` takes it out again. Opening a URL looks
 * first at the open documents, then at the loads still running, and only then asks the factory for
 * a new document. Synchronous and background opening meet in `documentDidOpen`. The recent list
 * has no copy in memory: it is read from the user defaults and written back on every change.
 */
#include "document/QBDocumentController.h"

#include "controls/QBAlert.h"
#include "document/QBDocument.h"
#include "document/QBSessionStateMonitor.h"
#include "platform/QBLogging.h"
#include "platform/QBUserDefaults.h"

#include "platform/QBLocalizedString.h"
#include "store/QBDocumentVersion.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QPointer>

namespace {

QBDocumentController* sharedController = nullptr;

// Makes a local path absolute so that URLs can be compared with ==. Symbolic links are not
// resolved, so a link and its target count as two files. URLs that are not local pass through
// unchanged.
QUrl normalizedFileURL(const QUrl& url) {
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

} // namespace

QBDocumentController::QBDocumentController(QBUserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , defaults_(defaults) {
    // Versions of the synchronization services open as new documents through the
    // program's controller; the store layer only sees this hook.
    if (!QBDocumentVersion::hasUntitledDocumentMaker())
        QBDocumentVersion::setUntitledDocumentMaker([](const QUrl& file, const QString&, QBError* error) {
            // The shared controller is looked up when the hook runs, not captured here, so a
            // controller set later with `setSharedDocumentController` is the one that opens the
            // version.
            return sharedDocumentController()->makeUntitledDocumentWithContentsOfURL(file, true, error);
        });
}

QBDocumentController::~QBDocumentController() {
    // Clears the global when the shared controller dies, so that the next
    // `sharedDocumentController` call makes a new one instead of handing out a dangling pointer.
    if (sharedController == this)
        sharedController = nullptr;
}

QBDocumentController* QBDocumentController::sharedDocumentController() {
    if (!sharedController)
        sharedController = new QBDocumentController(nullptr, nullptr);
    return sharedController;
}

void QBDocumentController::setSharedDocumentController(QBDocumentController* controller) {
    sharedController = controller;
}

QBUserDefaults* QBDocumentController::defaults() const {
    return defaults_ ? defaults_ : QBUserDefaults::standardUserDefaults();
}

QList<QUrl> QBDocumentController::recentDocumentURLs() const {
    QList<QUrl> urls;
    // Stored text is filtered on reading: invalid, empty and repeated URLs are skipped and do not
    // count towards the limit, so a valid entry further down can still move up.
    for (const QString& text : defaults()->stringArrayForKey(recentDocumentsKey)) {
        const QUrl url(text);
        if (url.isValid() && !url.isEmpty() && !urls.contains(url))
            urls.append(url);
        if (urls.size() == maximumRecentDocumentCount)
            break;
    }
    return urls;
}

void QBDocumentController::noteNewRecentDocumentURL(const QUrl& url) {
    if (!url.isValid() || url.isEmpty())
        return;
    const QUrl normalized = normalizedFileURL(url);
    QList<QUrl> urls = recentDocumentURLs();
    // Removing before prepending moves a known file to the front instead of listing it twice. With
    // ten entries and a new file the list grows to eleven, and the cut to ten below drops the
    // oldest.
    urls.removeAll(normalized);
    urls.prepend(normalized);
    storeRecentDocuments(urls.mid(0, maximumRecentDocumentCount));
}

void QBDocumentController::removeRecentDocumentURL(const QUrl& url) {
    QList<QUrl> urls = recentDocumentURLs();
    // Writes and signals only when something was removed, so an unknown URL causes no
    // `recentDocumentsChanged`.
    if (urls.removeAll(normalizedFileURL(url)) > 0)
        storeRecentDocuments(urls);
}

void QBDocumentController::clearRecentDocuments() {
    storeRecentDocuments({});
}

void QBDocumentController::storeRecentDocuments(const QList<QUrl>& urls) {
    QStringList texts;
    for (const QUrl& url : urls)
        texts.append(url.toString());
    // An empty list is handed over as an invalid QVariant, not as an empty string list. The signal
    // follows the write, so a listener that calls `recentDocumentURLs` reads the new list.
    defaults()->setObject(texts.isEmpty() ? QVariant() : QVariant(texts), recentDocumentsKey);
    emit recentDocumentsChanged();
}

QList<QBDocument*> QBDocumentController::documents() const {
    QList<QBDocument*> list;
    for (const auto& document : documents_)
        list.append(document.get());
    return list;
}

QBDocument* QBDocumentController::documentForURL(const QUrl& url) const {
    const QUrl normalized = normalizedFileURL(url);
    for (const auto& document : documents_) {
        // Documents without a file URL, such as untitled ones, are skipped; otherwise an empty
        // `url` would match the first of them. Both sides are normalized, since a document's own
        // URL may have been set elsewhere.
        if (!document->fileURL().isEmpty() && normalizedFileURL(document->fileURL()) == normalized)
            return document.get();
    }
    return nullptr;
}

void QBDocumentController::addDocument(std::unique_ptr<QBDocument> document) {
    // The raw pointer is taken before the move, as `document` is null afterwards. The document is
    // in the list before `documentAdded` goes out, so listeners already find it in `documents()`.
    QBDocument* added = document.get();
    connect(added, &QBDocument::didClose, this, &QBDocumentController::documentDidClose);
    connect(added, &QBDocument::didSave, this, [this](const QUrl& url) { noteNewRecentDocumentURL(url); });
    documents_.push_back(std::move(document));
    emit documentAdded(added);
}

void QBDocumentController::documentDidClose(QBDocument* document) {
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->get() != document)
            continue;
        // Ownership leaves the list before `documentRemoved` is sent: listeners no longer see the
        // document in `documents()`, yet the pointer they receive is still alive. The erase
        // invalidates `it`, so the loop has to end with this match.
        std::unique_ptr<QBDocument> closing = std::move(*it);
        documents_.erase(it);
        emit documentRemoved(document);
        // The document may be inside one of its own calls: let it return first.
        closing.release()->deleteLater();
        return;
    }
}

void QBDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                         const OpenCompletion& completion) {
    // An open document is handed back as it stands, without reading the file again, and the
    // completion runs before this method returns, even when opening in the background is on.
    if (QBDocument* open = documentForURL(url)) {
        if (display)
            open->showWindows();
        if (completion)
            completion(open, true, {});
        return;
    }
    const QUrl fileURL = normalizedFileURL(url);
    for (PendingLoad& load : loads_) {
        if (load.url != fileURL)
            continue;
        // Loading already: one document, every caller told when it is there.
        load.display = load.display || display;
        // Callers who join a running load are told "already open" if it succeeds. When three
        // callers ask for the same file during one load, the first gets false and the other two
        // true; if it fails, all three get false with the error.
        load.completions.push_back([completion](QBDocument* document, bool, const QBError& error) {
            if (completion)
                completion(document, document != nullptr, error);
        });
        return;
    }
    QBError error;
    if (!factory_) {
        error = QBError(QBDocumentErrorDomain, QBDocumentErrorNoFactory, QBFrameworkLocalizedString(QStringLiteral("This program cannot open documents.")));
    } else if (std::unique_ptr<QBDocument> document = factory_()) {
        // From here the load reports through `backgroundLoadDidEnd`, so this method must not call
        // the completion itself.
        if (opensInBackground_) {
            loadDocumentInBackground(std::move(document), fileURL, display, completion);
            return;
        }
        if (document->readFromURL(fileURL, &error)) {
            QBDocument* opened = document.get();
            documentDidOpen(std::move(document), url, display);
            if (completion)
                completion(opened, false, {});
            return;
        }
    }
    // Reached with a null error when the factory returned no document or the read failed without
    // giving a reason. The general message makes sure that a failed open never arrives with an
    // empty error.
    if (error.isNull())
        error = QBError(QBDocumentErrorDomain, QBDocumentErrorOpenFailed, QBFrameworkLocalizedString(QStringLiteral("The document could not be opened.")));
    if (completion)
        completion(nullptr, false, error);
}

void QBDocumentController::loadDocumentInBackground(std::unique_ptr<QBDocument> document, const QUrl& url,
                                                    bool display, const OpenCompletion& completion) {
    QBDocument* loading = document.get();
    PendingLoad load;
    load.url = url;
    load.document = std::move(document);
    load.display = display;
    if (completion)
        load.completions.push_back(completion);
    // The entry must be in `loads_` before reading starts: it owns the document during the load,
    // and `backgroundLoadDidEnd` ignores a document it cannot find there. It also lets a second
    // open of the same URL join in.
    loads_.push_back(std::move(load));
    // The controller may be gone when the load ends; the guarded pointer then turns the callback
    // into nothing. `loading` serves only as the key for finding the entry.
    QPointer<QBDocumentController> self(this);
    loading->readFromURLInBackground(url, [self, loading](const QBError& error) {
        if (self)
            self->backgroundLoadDidEnd(loading, error);
    });
}

void QBDocumentController::backgroundLoadDidEnd(QBDocument* document, const QBError& error) {
    auto it = std::find_if(loads_.begin(), loads_.end(), [document](const PendingLoad& load) { return load.document.get() == document; });
    if (it == loads_.end())
        return;
    // The entry is moved out and erased before anything else is called. A completion may open
    // another document, which appends to `loads_` and would invalidate the iterator.
    PendingLoad load = std::move(*it);
    loads_.erase(it);
    QBDocument* opened = nullptr;
    QBError failure = error;
    if (failure.isNull()) {
        opened = load.document.get();
        documentDidOpen(std::move(load.document), load.url, load.display);
    } else {
        // The document is inside its own completion: it goes once that returns.
        load.document.release()->deleteLater();
    }
    // Completions run in the order the callers asked. The false passed here reaches the caller who
    // started the load; the wrappers of those who joined replace it with their own value.
    for (const OpenCompletion& completion : load.completions)
        completion(opened, false, failure);
}

void QBDocumentController::documentDidOpen(std::unique_ptr<QBDocument> document, const QUrl& url, bool display) {
    // The URL is set before the document is added, so that listeners of `documentAdded` and
    // `documentForURL` can already match it to its file.
    document->setFileURL(normalizedFileURL(url));
    QBDocument* opened = document.get();
    addDocument(std::move(document));
    noteNewRecentDocumentURL(url);
    // The stored window state is restored only after the windows were shown and `windowDidLoad`
    // was called. A document opened without display gets none of these steps here.
    if (display) {
        opened->showWindows();
        opened->windowDidLoad();
        opened->restoreState(opened->storedRestorableState(defaults()));
    }
}

QBDocument* QBDocumentController::openUntitledDocumentAndDisplay(bool display, QBError* error) {
    if (!factory_) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFactory, QBFrameworkLocalizedString(QStringLiteral("This program cannot make documents.")));
        return nullptr;
    }
    std::unique_ptr<QBDocument> document = factory_();
    QBError failure;
    // The failure is collected in a local error because `error` may be null, and so that a missing
    // reason can be replaced by the general message before it is passed on.
    if (!document || !document->initializeUntitled(&failure)) {
        if (failure.isNull())
            failure = QBError(QBDocumentErrorDomain, QBDocumentErrorCreateFailed, QBFrameworkLocalizedString(QStringLiteral("A new document could not be made.")));
        if (error)
            *error = failure;
        return nullptr;
    }
    QBDocument* made = document.get();
    addDocument(std::move(document));
    if (display)
        made->showWindows();
    return made;
}

QBDocument* QBDocumentController::duplicateDocument(QBDocument* source, bool display, QBError* error) {
    if (!factory_) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFactory, QBFrameworkLocalizedString(QStringLiteral("This program cannot make documents.")));
        return nullptr;
    }
    // The contents are taken before the factory is asked, so a source that cannot supply them
    // costs no new document. Its error goes straight to the caller.
    const std::optional<QByteArray> contents = source->currentContents(error);
    if (!contents)
        return nullptr;
    std::unique_ptr<QBDocument> document = factory_();
    if (!document || !document->readFromData(*contents, error))
        return nullptr;
    // Comes after the contents are in and before `addDocument` announces the document, so
    // listeners see it only as a duplicate.
    document->becomeDuplicate();
    QBDocument* made = document.get();
    addDocument(std::move(document));
    if (display)
        made->showWindows();
    return made;
}

void QBDocumentController::closeDocument(QBDocument* document, const std::function<void(bool)>& completion) {
    // The document may be deleted before it answers, hence the guarded pointer. The completion
    // still receives the answer in that case, without a call to `close`.
    QPointer<QBDocument> guarded(document);
    document->canCloseDocument([this, guarded, completion](bool shouldClose) {
        if (shouldClose && guarded) {
            guarded->storeRestorableState(defaults());
            guarded->close();
        }
        if (completion)
            completion(shouldClose);
    });
}

void QBDocumentController::closeAllDocuments(const std::function<void(bool)>& completion) {
    // Works on a snapshot, since closing changes `documents_` along the way. Documents opened
    // after this point are not part of the round.
    closeNextDocument(documents(), completion);
}

void QBDocumentController::closeNextDocument(QList<QBDocument*> remaining, const std::function<void(bool)>& completion) {
    if (remaining.isEmpty()) {
        if (completion)
            completion(true);
        return;
    }
    QBDocument* next = remaining.takeFirst();
    // The next document is asked only once this one has answered, so questions to the user come
    // one at a time. With A, B and C open and B refusing, A is closed, B and C stay, and the
    // completion gets false once.
    closeDocument(next, [this, remaining, completion](bool closed) {
        if (!closed) {
            if (completion)
                completion(false);
            return;
        }
        closeNextDocument(remaining, completion);
    });
}

QBDocument* QBDocumentController::makeUntitledDocumentWithContentsOfURL(const QUrl& url, bool display, QBError* error) {
    if (!factory_) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFactory, QBFrameworkLocalizedString(QStringLiteral("This program cannot make documents.")));
        return nullptr;
    }
    // A URL that is not local gives an empty path, so opening fails and is reported as
    // `QBDocumentErrorNoFile`. The bytes are read here and passed on as data, so the new document
    // is never told which file they came from.
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFile, file.errorString());
        return nullptr;
    }
    const QByteArray contents = file.readAll();
    std::unique_ptr<QBDocument> document = factory_();
    if (!document || !document->readFromData(contents, error))
        return nullptr;
    document->becomeDuplicate();
    QBDocument* made = document.get();
    addDocument(std::move(document));
    if (display)
        made->showWindows();
    return made;
}

QBDocument* QBDocumentController::openVersion(const QUrl& versionURL, bool display, QBError* error) {
    if (!factory_) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFactory, QBFrameworkLocalizedString(QStringLiteral("This program cannot open documents.")));
        return nullptr;
    }
    std::unique_ptr<QBDocument> document = factory_();
    if (!document)
        return nullptr;
    // Viewing mode is set before reading, so the version is already read-only while it loads. As
    // `documentDidOpen` is not used, opening a version adds no recent entry and restores no window
    // state.
    document->setInViewingMode(true);
    if (!document->readFromURL(versionURL, error))
        return nullptr;
    QBDocument* opened = document.get();
    addDocument(std::move(document));
    if (display)
        opened->showWindows();
    return opened;
}

namespace {

bool askAboutRecovery(const QBDocumentRecovery::Record& record) {
    const QString name = record.displayName.isEmpty() ? QBFrameworkLocalizedString(QStringLiteral("Untitled")) : record.displayName;
    QBAlert alert(QBFrameworkLocalizedString(QStringLiteral("The document “%1” has changes that were not saved when the program ended.")).arg(name),
                  QBFrameworkLocalizedString(QStringLiteral("Recover them as a new document, or discard them?")),
                  QString(), {QBFrameworkLocalizedString(QStringLiteral("Recover")), QBFrameworkLocalizedString(QStringLiteral("Discard"))});
    qint64 answer = 1;
    alert.showUsingBlock([&](QBAlert*, qint64 index) { answer = index; });
    // Index 0 is Recover, the first button in the list above; every other index means no recovery.
    return answer == 0;
}

} // namespace

QList<QBDocument*> QBDocumentController::recoverDocuments(const std::function<bool(const QBDocumentRecovery::Record&)>& shouldRecover) {
    QList<QBDocument*> recovered;
    for (const QBDocumentRecovery::Record& record : QBDocumentRecovery::recoverableCopies()) {
        const bool recover = shouldRecover ? shouldRecover(record) : askAboutRecovery(record);
        QFile copy(record.copyPath);
        if (recover && factory_ && copy.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = copy.readAll();
            std::unique_ptr<QBDocument> document = factory_();
            QBError error;
            if (document && document->readFromData(bytes, &error)) {
                // The name comes from the original file if there was one: `/home/a/Plan.v2.ext`
                // gives "Plan.v2 (Recovered)", because only the last suffix is cut. Otherwise the
                // display name is used, and if that is empty too, the recovered name stays empty.
                const QString origin = record.origin.isLocalFile() ? QFileInfo(record.origin.toLocalFile()).completeBaseName() : record.displayName;
                document->setRecoveredName(origin.isEmpty() ? QString() : QBFrameworkLocalizedString(QStringLiteral("%1 (Recovered)")).arg(origin));
                // Counts as a change, because the recovered contents are not yet in any file the
                // user saved.
                document->updateChangeCount(QBDocument::ChangeType::Done);
                recovered.append(document.get());
                addDocument(std::move(document));
            } else {
                // Unreadable: keep it for the purge rather than lose it silently.
                qCWarning(lcQBStore).noquote() << "Could not recover a document:" << error.message();
                continue;
            }
        }
        copy.close();
        QBDocumentRecovery::discard(record.copyPath);
    }
    return recovered;
}

void QBDocumentController::monitorSessionState(QBSessionStateMonitor* monitor) {
    connect(monitor, &QBSessionStateMonitor::sessionWillResignActive, this, [this] {
        // The list is fetched when the signal arrives, so documents opened after this connection
        // are included. It is a copy, so a document that closes in response does not disturb the
        // loop.
        for (QBDocument* document : documents())
            document->workspaceWillSleep();
    });
}
