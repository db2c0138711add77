/*
 * Fills a menu with the copies of a document that one synchronization service offers, and keeps
 * the program-wide list of such services. menuNeedsUpdate puts up a placeholder and starts a
 * search; its completion hands the result to fill, whose items lead on to open, confirmDeletion or
 * the service's log-in. The service is not owned and must outlive this object. Answers may come
 * after the menu or this object is gone, so the completions hold guarded pointers.
 */
#include "shell/ZVDocumentsMenu.h"

#include "platform/QBLocalizedString.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPointer>

namespace {

QString frameworkText(const char* key)
{
    return QBFrameworkLocalizedString(QString::fromLatin1(key));
}

} // namespace

ZVDocumentsMenu::ZVDocumentsMenu(ZVDocumentCopySource* source, Confirm confirm, Opened opened, QObject* parent)
    : QObject(parent), source_(source), confirm_(std::move(confirm)), opened_(std::move(opened))
{
}

namespace {

// A static inside the function is built on first use, so a service may register during static
// initialization in another file.
QList<ZVDocumentCopySource*>& registeredSources()
{
    static QList<ZVDocumentCopySource*> sources;
    return sources;
}

} // namespace

void ZVDocumentsMenu::addCopySource(ZVDocumentCopySource* source)
{
    if (source && !registeredSources().contains(source))
        registeredSources().append(source);
}

void ZVDocumentsMenu::removeCopySource(ZVDocumentCopySource* source)
{
    registeredSources().removeAll(source);
}

QList<ZVDocumentCopySource*> ZVDocumentsMenu::copySources()
{
    // Returned by value: a caller may add or remove services while it walks the result.
    return registeredSources();
}

void ZVDocumentsMenu::menuNeedsUpdate(QMenu* menu)
{
    menu->clear();
    menu->addAction(frameworkText("SearchingDocuments"))->setEnabled(false);
    QPointer<QMenu> guarded(menu);
    QPointer<ZVDocumentsMenu> self(this);
    source_->searchAvailableDocuments([guarded, self](const std::optional<ZVDocumentCopySource::Versions>& versions) {
        if (guarded && self)
            self->fill(guarded, versions);
    });
}

void ZVDocumentsMenu::fill(QMenu* menu, const std::optional<ZVDocumentCopySource::Versions>& versions)
{
    menu->clear();
    const QString name = source_->description();
    if (!versions) {
        connect(menu->addAction(frameworkText("Login").arg(name)), &QAction::triggered, this,
                [this] { source_->showLoginController(); });
        return;
    }
    if (versions->isEmpty()) {
        menu->addAction(frameworkText("NoDocuments"))->setEnabled(false);
        return;
    }
    const QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-zelvano-zdb"));
    for (const auto& version : *versions) {
        QAction* item = menu->addAction(icon, version->title());
        // The block shares ownership of the version, which therefore outlives the list passed to
        // fill for as long as its item is connected.
        connect(item, &QAction::triggered, this, [this, version] { open(version); });
    }
    menu->addSeparator();
    connect(menu->addAction(frameworkText("DeleteDocuments").arg(name)), &QAction::triggered, this,
            [this] { confirmDeletion(); });
}

void ZVDocumentsMenu::open(const std::shared_ptr<ZVDocumentCopySource::Version>& version)
{
    selectedDocumentVersions_.append(version);
    QPointer<ZVDocumentsMenu> self(this);
    // The list holds the version; the completion must not, or a version keeping its
    // completion would keep itself alive.
    ZVDocumentCopySource::Version* opening = version.get();
    version->createDocument([self, opening](QBDocument* document, const QBError& error) {
        if (!self)
            return;
        // Dropped before the callback, so openingVersionCount() already leaves this version out
        // when opened_ runs.
        self->selectedDocumentVersions_.removeIf([opening](const auto& held) { return held.get() == opening; });
        self->opened_(document, error);
    });
}

void ZVDocumentsMenu::confirmDeletion()
{
    const QString name = source_->description();
    if (confirm_(frameworkText("DeleteDocuments").arg(name), frameworkText("SureDeleteDocuments").arg(name)))
        source_->deleteAvailableDocuments();
}
