#pragma once

#include "platform/QBError.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QBDocument;
class QMenu;

// What the documents menu needs of a document-synchronization service: its name, the
// copies of the document kept on other devices, and its log-in and clean-up. The
// services implement it when they come; tests use fakes.
class ZVDocumentCopySource {
public:
    class Version {
    public:
        virtual ~Version() = default;
        virtual QString title() const = 0;
        // Opens the copy; the completion gets the document, or nothing and the error.
        virtual void createDocument(std::function<void(QBDocument* document, const QBError& error)> completion) = 0;
    };
    using Versions = QList<std::shared_ptr<Version>>;

    virtual ~ZVDocumentCopySource() = default;
    virtual QString description() const = 0;
    // Nothing when the service cannot be searched (logged out).
    virtual void searchAvailableDocuments(std::function<void(const std::optional<Versions>& versions)> completion) = 0;
    virtual void deleteAvailableDocuments() = 0;
    virtual void showLoginController() = 0;
};

// Fills the documents menu of one service: a searching item first, then the copies
// with a delete item, "NoDocuments", or a log-in item. A chosen copy stays held until
// it has opened; a failure is handed to the error handler.
class ZVDocumentsMenu : public QObject {
    Q_OBJECT
public:
    using Confirm = std::function<bool(const QString& title, const QString& message)>;
    using Opened = std::function<void(QBDocument* document, const QBError& error)>;

    ZVDocumentsMenu(ZVDocumentCopySource* source, Confirm confirm, Opened opened, QObject* parent = nullptr);

    // The services whose copies the File menu offers ("Open Copy From"), in the order they
    // came; each lives as long as the program (or until removed).
    static void addCopySource(ZVDocumentCopySource* source);
    static void removeCopySource(ZVDocumentCopySource* source);
    static QList<ZVDocumentCopySource*> copySources();

    void menuNeedsUpdate(QMenu* menu);
    int openingVersionCount() const { return int(selectedDocumentVersions_.size()); }

private:
    void fill(QMenu* menu, const std::optional<ZVDocumentCopySource::Versions>& versions);
    void open(const std::shared_ptr<ZVDocumentCopySource::Version>& version);
    void confirmDeletion();

    ZVDocumentCopySource* source_;
    Confirm confirm_;
    Opened opened_;
    ZVDocumentCopySource::Versions selectedDocumentVersions_;
};
