#pragma once

#include "platform/QBClass.h"
#include "platform/QBError.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBRuntimeObject.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;

// An attachment of a model object: a file (QBFileLink) or a mail message (QBMailLink).
// An owner keeps its links as one keyed archive in its "links" column, so the class names
// and archive keys of the subclasses are a stored format.
//
// The base does nothing of its own: no name, icon or preview address; resolving and
// showing do nothing; a link equals only itself.
class QBLink : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(QBLink)

public:
    QBLink() = default;
    ~QBLink() override;

    virtual QString name() const { return QString(); }
    virtual QImage icon() const { return QImage(); }
    virtual QUrl previewItemURL() const { return QUrl(); }
    // The last path component of previewItemURL.
    virtual QString previewItemTitle() const;

    // Finds the linked item again (a file that moved); nothing in the base.
    virtual void resolve() {}
    // Shows the linked item to the user; nothing in the base.
    virtual void show() {}

    virtual bool isEqualToLink(const QBLink* other) const { return other == this; }

    // The base archives nothing of its own.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Makes the link classes decodable, with the names that archives of the previous
    // generation use ("TSKFileLink", "TSKMailLink"). Called by the functions below; call
    // it before decoding links with a keyed unarchiver of your own.
    static void registerArchivedClasses();
};

using QBLinkList = std::vector<std::unique_ptr<QBLink>>;

// An owner's links as the keyed archive kept in its "links" column.
QByteArray QBArchivedDataWithLinks(const QBLinkList& links, QBError* error = nullptr);
QByteArray QBArchivedDataWithLinks(const QList<const QBLink*>& links, QBError* error = nullptr);
// The links of such an archive, in order. Only file and mail links are decoded; any other
// class, a malformed archive or an element that is not a link fails with the error and
// answers nullopt. An empty archive (no data) answers an empty list.
std::optional<QBLinkList> QBLinksFromArchivedData(const QByteArray& data, QBError* error = nullptr);
