/*
 * Gives the link base class its runtime properties and turns lists of links into keyed archives
 * and back. Writing wraps plain pointers and leaves ownership with the caller. Reading registers
 * the link classes, decodes into a list of owned objects, then checks each element and moves it
 * into the result, so the caller gets either the complete list or an error.
 */
#include "foundation/QBLink.h"

#include "foundation/QBFileLink.h"
#include "foundation/QBMailLink.h"
#include "platform/QBKeyedUnarchiver.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>

QB_DEFINE_RUNTIME_CLASS(QBLink, QBRuntimeObject, [](QBClassBuilder<QBLink>& c) {
    c.property(QStringLiteral("name"), [](const QBLink& link) { return link.name(); });
    c.property(QStringLiteral("previewItemURL"), [](const QBLink& link) { return link.previewItemURL(); });
    // The title is worked out from the address, so a change of the address counts as a change of
    // the title too.
    c.property(QStringLiteral("previewItemTitle"), [](const QBLink& link) { return link.previewItemTitle(); })
        .dependsOn({QStringLiteral("previewItemURL")});
})

QBLink::~QBLink() = default;

QString QBLink::previewItemTitle() const
{
    const QUrl url = previewItemURL();
    if (url.isEmpty())
        return QString();
    return url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
}

void QBLink::encodeWithCoder(QBKeyedArchiver&) const {}

void QBLink::initWithCoder(QBKeyedUnarchiver&) {}

void QBLink::registerArchivedClasses()
{
    // Registration runs one time per process; a concurrent caller waits until it is done, so none
    // goes on to decode with half the names known.
    static std::once_flag once;
    std::call_once(once, [] {
        QBKeyedUnarchiver::registerClass(QBFileLink::staticClass());
        QBKeyedUnarchiver::registerClass(QBMailLink::staticClass());
        QBKeyedUnarchiver::setClass(QBFileLink::staticClass(), QStringLiteral("TSKFileLink"));
        QBKeyedUnarchiver::setClass(QBMailLink::staticClass(), QStringLiteral("TSKMailLink"));
    });
}

QByteArray QBArchivedDataWithLinks(const QList<const QBLink*>& links, QBError* error)
{
    QVariantList list;
    list.reserve(links.size());
    for (const QBLink* link : links)
        list.append(qbWrap(link));
    return QBKeyedArchiver::archivedData(list, error);
}

QByteArray QBArchivedDataWithLinks(const QBLinkList& links, QBError* error)
{
    // Borrowed pointers only: the links must stay alive until the archive is built.
    QList<const QBLink*> plain;
    plain.reserve(qsizetype(links.size()));
    for (const auto& link : links)
        plain.append(link.get());
    return QBArchivedDataWithLinks(plain, error);
}

std::optional<QBLinkList> QBLinksFromArchivedData(const QByteArray& data, QBError* error)
{
    if (data.isEmpty())
        return QBLinkList();
    QBLink::registerArchivedClasses();
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    // Kept in a local, so a failure is noticed even when the caller passes no error object.
    QBError failure;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(
        data, {&QBFileLink::staticClass(), &QBMailLink::staticClass()}, &owned, &failure);
    if (!failure.isNull()) {
        QBError::set(error, failure.domain(), failure.code(), failure.message());
        return std::nullopt;
    }
    if (root.typeId() != QMetaType::QVariantList) {
        QBError::set(error, QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                     QStringLiteral("The links archive does not hold a list"));
        return std::nullopt;
    }
    QBLinkList links;
    for (const QVariant& element : root.toList()) {
        QBRuntimeObject* object = qbUnwrap(element);
        // The element must be a link that the decoder handed over in owned. A link listed twice is
        // refused, because its entry holds null after the first release.
        auto found = std::find_if(owned.begin(), owned.end(), [&](const auto& o) { return o.get() == object; });
        if (!dynamic_cast<QBLink*>(object) || found == owned.end()) {
            QBError::set(error, QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                         QStringLiteral("The links archive holds an element that is not a link"));
            return std::nullopt;
        }
        auto* link = dynamic_cast<QBLink*>(object);
        // Given up here and taken by the result in the next statement, so each link has one owner.
        // On an early return, links frees those already moved and owned frees the rest.
        found->release();
        links.push_back(std::unique_ptr<QBLink>(link));
    }
    return links;
}
