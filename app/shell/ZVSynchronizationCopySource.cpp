/*
 * Builds the two copy sources, synchronized folder and Dropbox, that the documents menus list, by
 * wrapping the static functions of the matching handlers in function objects. A source keeps a
 * description, a search and two actions, so one class serves both services. Control starts at
 * registerSources, which hands the menus the addresses of two function-local statics. A search
 * result then travels from the handler through a conversion to VersionEntry objects and reaches
 * the caller on the main thread.
 */
#include "shell/ZVSynchronizationCopySource.h"

#include "platform/QBDeferredCalls.h"
#include "shell/ZVSynchronizationFolderPanel.h"
#include "sync/cloud/QBDropboxDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

#include <QApplication>

namespace {

// Adapts a stored document version to the menus' interface; the title and the document are asked
// of the version when needed, not copied up front.
class VersionEntry : public ZVDocumentCopySource::Version {
public:
    explicit VersionEntry(QBDocumentVersionPtr version) : version_(std::move(version)) {}
    QString title() const override { return version_->title(); }
    void createDocument(std::function<void(QBDocument* document, const QBError& error)> completion) override
    {
        version_->createDocumentWithCompletionHandler(std::move(completion));
    }

private:
    QBDocumentVersionPtr version_;
};

} // namespace

// The search must be callable, because it is invoked without a check. Either action may be an
// empty function, which turns its method into a no-op.
ZVSynchronizationCopySource::ZVSynchronizationCopySource(QString description, Search search, Action deleteAll,
                                                         Action login)
    : description_(std::move(description)), search_(std::move(search)), delete_(std::move(deleteAll)), login_(std::move(login))
{
}

ZVSynchronizationCopySource& ZVSynchronizationCopySource::folderSource()
{
    // Built on the first call and kept until the program ends, so the address given out by
    // registerSources stays valid.
    static ZVSynchronizationCopySource source(
        QBFolderDocumentSynchronizationHandler::classDescription(),
        [](auto completion) { QBFolderDocumentSynchronizationHandler::searchAvailableDocuments(std::move(completion)); },
        [] { QBFolderDocumentSynchronizationHandler::deleteAvailableDocuments(); },
        // Nothing to sign in to: "logging in" is choosing the folder.
        [] { ZVSynchronizationFolderPanel::chooseFolder(QApplication::activeWindow()); });
    return source;
}

ZVSynchronizationCopySource& ZVSynchronizationCopySource::dropboxSource()
{
    static ZVSynchronizationCopySource source(
        QBDropboxDocumentSynchronizationHandler::classDescription(),
        [](auto completion) { QBDropboxDocumentSynchronizationHandler::searchAvailableDocuments(std::move(completion)); },
        [] { QBDropboxDocumentSynchronizationHandler::deleteAvailableDocuments(); },
        [] { QBDropboxDocumentSynchronizationHandler::showLoginController(); });
    return source;
}

void ZVSynchronizationCopySource::registerSources()
{
    ZVDocumentsMenu::addCopySource(&folderSource());
    ZVDocumentsMenu::addCopySource(&dropboxSource());
}

void ZVSynchronizationCopySource::searchAvailableDocuments(
    std::function<void(const std::optional<Versions>& versions)> completion)
{
    // Searches may answer on a worker thread; menus are the main thread's.
    search_([completion = std::move(completion)](const std::optional<QList<QBDocumentVersionPtr>>& found) {
        // An absent result stays absent, while a search that found nothing gives an empty list, so
        // the caller can tell the two apart.
        std::optional<Versions> versions;
        if (found) {
            versions = Versions();
            for (const QBDocumentVersionPtr& version : *found)
                versions->append(std::make_shared<VersionEntry>(version));
        }
        // On the main thread the caller is answered before this returns. Otherwise the answer is
        // queued with its own copies of the callback and the list, since these locals are gone by
        // the time it runs.
        if (qbIsMainThread())
            completion(versions);
        else
            qbDispatchMain([completion, versions] { completion(versions); });
    });
}

void ZVSynchronizationCopySource::deleteAvailableDocuments()
{
    if (delete_)
        delete_();
}

void ZVSynchronizationCopySource::showLoginController()
{
    if (login_)
        login_();
}
