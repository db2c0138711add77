#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Serves generated pages too large for the data URL that setHtml makes (WebEngine
// refuses those above 2 MB): each page lives under "qb-generated://<token>/", the
// page itself at "/", the files of its base folder by their relative path and
// nothing outside that folder. A page is served until its view removes it.
class QBGeneratedContentSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static inline const QByteArray Scheme = QByteArrayLiteral("qb-generated");

    // Must run before the application object exists, as WebEngine asks.
    static void registerScheme();
    static bool isSchemeRegistered();
    // The profile's handler, installed on first use.
    static QBGeneratedContentSchemeHandler* handlerForProfile(QWebEngineProfile* profile);

    explicit QBGeneratedContentSchemeHandler(QObject* parent = nullptr);

    // The address the page is served at; the base folder (":/..." or a folder on
    // disk, empty for none) holds what it names relatively.
    QUrl addPage(const QByteArray& html, const QString& baseFolder);
    void removePage(const QUrl& url);
    qsizetype pageCount() const { return pages_.size(); }

    // The file a page path names inside the folder, or empty when it would leave it.
    static QString resourcePath(const QString& folder, const QString& urlPath);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

Q_SIGNALS:
    // After each request for a file of a page's folder, with whether it was served.
    void resourceRequested(const QString& urlPath, bool served);

private:
    struct Page {
        QByteArray html;
        QString baseFolder;
    };
    QHash<QString, Page> pages_;
};
