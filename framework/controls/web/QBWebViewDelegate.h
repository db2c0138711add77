#pragma once

#include "platform/QBError.h"

#include <QString>
#include <QUrl>

class QBWebView;

// What the in-app browser tells its host. Every call is optional.
class QBWebViewDelegate {
public:
    // WebEngine asks nothing before it shows a response: a response it cannot
    // show comes as a download, and this is asked then. "Use" cannot show it
    // and cancels, as does "ignore"; without an answer the file downloads.
    enum class DownloadPolicy { Undecided, Download, Ignore, Use };

    virtual ~QBWebViewDelegate() = default;

    // A web view became current; none when the last current tab closed.
    virtual void webViewWillShow(QBWebView* webView) { (void)webView; }
    // A download finished and lies at that path.
    virtual void webViewDidDownloadFile(const QString& path) { (void)path; }
    virtual void webViewDidStartLoad(QBWebView* webView) { (void)webView; }
    virtual void webViewDidFailLoad(QBWebView* webView, const QBError& error) { (void)webView; (void)error; }
    virtual void webViewDidFinishLoad(QBWebView* webView) { (void)webView; }
    virtual DownloadPolicy decidePolicyForDownload(QBWebView* webView, const QString& mimeType, const QUrl& url)
    {
        (void)webView;
        (void)mimeType;
        (void)url;
        return DownloadPolicy::Undecided;
    }
};
