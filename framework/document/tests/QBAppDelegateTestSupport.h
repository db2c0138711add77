#pragma once

// A delegate that answers its own alerts and a document that needs no file format,
// for the application-delegate and welcome-window tests.

#include "document/QBAppDelegate.h"
#include "document/QBDocument.h"
#include "document/QBDocumentController.h"
#include "document/QBWorkspace.h"
#include "platform/QBUserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// Reads any existing file but one that says "damaged" (or "cancelled": the user stopped
// the read); fails for a missing one.
class FakeDocument : public QBDocument {
public:
    bool readFromURL(const QUrl& url, QBError* error) override
    {
        QFile file(url.toLocalFile());
        const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("damaged");
        if (contents == "cancelled") {
            QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorCancelled, QStringLiteral("Cancelled."));
            return false;
        }
        if (contents != "damaged")
            return true;
        QBError::set(error, QStringLiteral("Test"), 7, QStringLiteral("The document could not be read."));
        return false;
    }
    bool initializeUntitled(QBError*) override { return true; }
};

struct ShownAlert {
    QString title;
    QString message;
    QStringList buttons;
};

class TestAppDelegate : public QBAppDelegate {
public:
    using QBAppDelegate::QBAppDelegate;

    // No dialog is made: the texts are recorded and the answer given (the cancel button by default).
    qint64 runModalAlert(const QString& title, const QString& message, const QString& cancel,
                         const QStringList& others) override
    {
        QStringList titles = others;
        if (!cancel.isEmpty())
            titles.append(cancel);
        alerts.append({title, message, titles});
        return answer < 0 ? titles.size() - 1 : answer;
    }
    QUrl updatesURL() const override { return updates; }
    QString helpFolder() const override { return help; }
    QWidget* activeModalWindow() const override { return modal; }
    void trackLaunch() override { ++launches; }
    void handleOpenURL(const QUrl& url) override { openedURLs.append(url); }

    QList<ShownAlert> alerts;
    qint64 answer = -1;
    QUrl updates;
    QString help;
    QWidget* modal = nullptr;
    int launches = 0;
    QList<QUrl> openedURLs;
};

// Settings, controller and delegate in a temporary folder; URLs opened are recorded.
struct DelegateFixture {
    DelegateFixture()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , controller(&defaults)
        , delegate(&defaults, &controller)
    {
        controller.setDocumentFactory([] { return std::make_unique<FakeDocument>(); });
        QB::setURLOpener([this](const QUrl& url) {
            browsed.append(url);
            return true;
        });
    }
    ~DelegateFixture() { QB::setURLOpener({}); }

    QUrl makeFile(const QString& name)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        return QUrl::fromLocalFile(file.fileName());
    }

    QTemporaryDir dir;
    QBUserDefaults defaults;
    QBDocumentController controller;
    TestAppDelegate delegate;
    QList<QUrl> browsed;
};
