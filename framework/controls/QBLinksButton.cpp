/*
 * Shows the list of links common to several containers as a title or icon, a menu and a preview
 * window. Changes travel in a circle: the menu actions write to the containers through edit(), the
 * observations call updateLinks(), and that compares the lists and hands the result to setLinks(),
 * which refreshes the button and an open preview. The menu is not kept in step but rebuilt from
 * links_ when it is about to open. links_ holds plain pointers to links that the button does not
 * own.
 */
#include "controls/QBLinksButton.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBLinksPreviewWindow.h"
#include "foundation/QBFileLink.h"
#include "foundation/QBImageExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace {
const QString kLinksKey = QStringLiteral("links");

QIcon iconFor(const QImage& image)
{
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QString shownText(const QString& text)
{
    // A single ampersand in a menu text marks a shortcut letter and is not drawn; "R&D" has to
    // become "R&&D" to read as written.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

QBLinksButton::QBLinksButton(QWidget* parent) : QBPopUpButton(true, parent)
{
    connect(itemsMenu(), &QMenu::aboutToShow, this, &QBLinksButton::menuNeedsUpdate);
    setLinks(std::nullopt);
}

QBLinksButton::~QBLinksButton()
{
    // The preview has no parent, so the button must delete it. The pointer is already null when
    // the user has closed the window, and deleting null does nothing.
    delete previewWindow_.data();
}

void QBLinksButton::setContainers(const QList<QBRuntimeObject*>& containers)
{
    if (containers == containers_)
        return;
    // The old observations end before the list changes, so none reports for a container that is no
    // longer held. The new list must not contain null, as each entry is used at once.
    observations_.clear();
    containers_ = containers;
    for (QBRuntimeObject* container : containers_)
        observations_.push_back(container->observe(kLinksKey, [this](QBRuntimeObject*, const QString&,
                                                                     const QBKeyValueChange&) { updateLinks(); }));
    updateLinks();
}

std::optional<QList<QBLink*>> QBLinksButton::linksOf(const QBRuntimeObject* container)
{
    const QVariant value = container->valueForKey(kLinksKey);
    // An invalid value means that there is no list at all, which is kept apart from an empty list.
    if (!value.isValid())
        return std::nullopt;
    return qbUnwrapList<QBLink>(value);
}

bool QBLinksButton::sameLinks(const QList<QBLink*>& a, const QList<QBLink*>& b)
{
    // The sizes are compared first so that the walk cannot run past the end of b. Links are
    // compared by content, so containers with their own link objects can still match, but the
    // order has to be the same.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const QBLink* x, const QBLink* y) { return x->isEqualToLink(y); });
}

void QBLinksButton::updateLinks()
{
    std::optional<QList<QBLink*>> reference;
    for (const QBRuntimeObject* container : containers_) {
        std::optional<QList<QBLink*>> list = linksOf(container);
        if (!reference) {
            reference = std::move(list); // containers without a list before it are passed over
            continue;
        }
        // Once there is a reference, a container without a list counts as having an empty one.
        // Lists of none, [x], [x] give [x], while [x], none gives no common list. The pointers
        // kept are those of the first container with a list.
        if (!sameLinks(*reference, list.value_or(QList<QBLink*>()))) {
            setLinks(std::nullopt);
            return;
        }
    }
    setLinks(reference);
}

void QBLinksButton::setLinks(const std::optional<QList<QBLink*>>& links)
{
    links_ = links;
    // The preview never holds links its owners have let go.
    if (previewWindow_)
        previewWindow_->setLinks(links_.value_or(QList<QBLink*>()));
    const qsizetype count = links ? links->size() : 0;
    if (!isFlat()) {
        // Zero uses the singular text too; the plural starts at two.
        const QString format = QBFrameworkLocalizedString(count > 1 ? QStringLiteral("Links") : QStringLiteral("Link"));
        setTitle(format.arg(count));
        setIcon(QIcon());
    } else {
        setTitle(QString());
        setIcon(iconFor(QB::libraryImageNamed(QStringLiteral("AttachmentTemplate"))));
    }
}

void QBLinksButton::menuNeedsUpdate()
{
    QMenu* menu = itemsMenu();
    // Clearing deletes the menu's own actions, and their connections with them, so items do not
    // pile up from one opening to the next.
    menu->clear();
    const bool hasLinks = links_ && !links_->isEmpty();
    if (hasLinks) {
        // A copy is sorted, so links_ keeps the containers' order; links with equal names stay in
        // that order.
        QList<QBLink*> sorted = *links_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QBLink* a, const QBLink* b) { return a->name().localeAwareCompare(b->name()) < 0; });
        for (QBLink* link : sorted) {
            link->resolve();
            QAction* item = menu->addAction(shownText(link->name()));
            item->setIcon(iconFor(QB::resizedImageWithMaxSize(link->icon(), QSizeF(64, 16))));
            item->setData(QVariant::fromValue(qbWrap(link)));
            item->setEnabled(!isMissing(link));
            // Reveals the file in its folder; nothing is opened or run. A link
            // that left the list while the menu was open is not touched.
            connect(item, &QAction::triggered, this, [this, link] {
                if (links_ && links_->contains(link))
                    link->show();
            });
        }
        menu->addSeparator();
    }
    QAction* add = menu->addAction(iconFor(QB::libraryImageNamed(QStringLiteral("AddFilesMenu"))),
                                   shownText(QBFrameworkLocalizedString(QStringLiteral("AddFiles"))));
    connect(add, &QAction::triggered, this, &QBLinksButton::addFiles);
    if (hasLinks) {
        QAction* clean = menu->addAction(iconFor(QB::libraryImageNamed(QStringLiteral("CleanLinksMenu"))),
                                         shownText(QBFrameworkLocalizedString(QStringLiteral("CleanLinks"))));
        connect(clean, &QAction::triggered, this, &QBLinksButton::cleanLinks);
        QAction* preview = menu->addAction(iconFor(QB::libraryImageNamed(QStringLiteral("PreviewLinksMenu"))),
                                           shownText(QBFrameworkLocalizedString(QStringLiteral("PreviewLinks"))));
        connect(preview, &QAction::triggered, this, &QBLinksButton::previewLinks);
    }
}

void QBLinksButton::addFiles()
{
    auto* dialog = new QFileDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once and the choice arrives later, when the button may be gone.
    QPointer<QBLinksButton> guarded(this);
    connect(dialog, &QFileDialog::urlsSelected, this, [guarded](const QList<QUrl>& urls) {
        if (guarded)
            guarded->addFileURLs(urls);
    });
    dialog->open();
}

void QBLinksButton::addFileURLs(const QList<QUrl>& urls)
{
    // An empty choice must not reach edit(), where it could become a change that changes nothing.
    if (urls.isEmpty())
        return;
    std::vector<std::unique_ptr<QBFileLink>> added;
    for (const QUrl& url : urls)
        added.push_back(std::make_unique<QBFileLink>(url));
    // The list is read from each container before its setter copies it.
    const QList<QBRuntimeObject*> containers = containers_;
    // The change refers to local variables, so an edit block must run it before returning and must
    // not keep it. The copied container list stays steady even if a setter leads to
    // setContainers(). The new links live only until this function ends; what the setters copied
    // remains.
    edit([&] {
        for (QBRuntimeObject* container : containers) {
            // Each container extends its own list, so lists that differed keep their differences.
            // A missing list reads as empty and starts with the added links.
            QVariantList list = container->valueForKey(kLinksKey).toList();
            for (const auto& link : added)
                list.append(qbWrap(link.get()));
            container->setValueForKey(list, kLinksKey);
        }
    });
}

void QBLinksButton::cleanLinks()
{
    const QList<QBRuntimeObject*> containers = containers_;
    edit([&] {
        // An empty variant, not an empty list, so linksOf() afterwards finds no list.
        for (QBRuntimeObject* container : containers)
            container->setValueForKey(QVariant(), kLinksKey);
    });
}

void QBLinksButton::edit(const std::function<void()>& change)
{
    if (editBlock_)
        editBlock_(change);
    else
        change();
}

bool QBLinksButton::isMissing(const QBLink* link)
{
    // Links of another type, files with stored data and addresses that are not local are not
    // reported as missing.
    const auto* file = dynamic_cast<const QBFileLink*>(link);
    // A stored copy still previews; only a reference to a file that has gone is missing.
    return file && file->data().isNull() && file->URL().isLocalFile() && !QFileInfo::exists(file->URL().toLocalFile());
}

void QBLinksButton::previewLinks()
{
    setFocus();
    // The window deletes itself on closing, which sets this pointer to null, so a new one is made
    // next time; an open one is reused and starts again at the first link.
    if (!previewWindow_) {
        previewWindow_ = new QBLinksPreviewWindow;
        previewWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    previewWindow_->setLinks(links_.value_or(QList<QBLink*>()));
    const QPoint origin = mapToGlobal(rect().bottomLeft());
    previewWindow_->move(origin);
    previewWindow_->show();
    previewWindow_->raise();
    previewWindow_->activateWindow();
}
