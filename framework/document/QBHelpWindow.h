#pragma once

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QBUserDefaults;
class QTextBrowser;

// The help window: the help page of the user's language in the framework's help
// template, shown by a text browser (the page is only shown, never run). Clicked web
// links go to the browser; links inside the page move within it.
class QBHelpWindow : public QWidget {
    Q_OBJECT
public:
    // The frame is kept under "NSWindow Frame Help" in the defaults (none: not kept).
    explicit QBHelpWindow(QBUserDefaults* defaults = nullptr, QWidget* parent = nullptr);
    inline static const QString frameKey = QStringLiteral("NSWindow Frame Help");

    QTextBrowser* browser() const { return browser_; }
    QString pagePath() const { return pagePath_; }

    // Loads the page of the first preferred language found in the folder into the
    // template, then scrolls to the anchor when one is given.
    void loadPage(const QString& folder, const QStringList& preferredLanguages, const QString& anchor = {});
    void goToAnchor(const QString& anchor);

    // "<code>.html" for each language in order, also its part before the first "-";
    // "en" when none exists.
    static QString helpPagePath(const QString& folder, const QStringList& preferredLanguages,
                                const std::function<bool(const QString&)>& exists = {});
    // The template of that name ("lib:" for the framework's, ".html" added), content in
    // its first placeholder and the width in its second; only the content when none.
    static QString contentWithTemplate(const QString& content, const QString& templateName, int width);
    // The script a web view runs to reach the anchor; the anchor is a quoted string literal.
    static QString anchorScript(const QString& anchor);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void linkClicked(const QUrl& url);

    QBUserDefaults* defaults_;
    QTextBrowser* browser_;
    QString pagePath_;
};
