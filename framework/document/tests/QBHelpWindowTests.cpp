/*
 * Checks the help window from the choice of page to the text on screen. The first tests call the
 * static helpers for page path, anchor script and template with plain values and need no window.
 * The others write pages to a temporary help folder and go through the app delegate, which creates
 * the window and keeps it. The window's frame is stored in the shared defaults, so a second
 * delegate built on the same defaults stands for the next run.
 */
#include "document/QBHelpWindow.h"
#include "platform/QBLocalizedString.h"

#include "QBAppDelegateTestSupport.h"

#include <QDir>
#include <QSet>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(QBHelpWindowTest, PageIsTheFirstLanguageFoundWithTheRegionDroppedElseEnglish)
{
    const QSet<QString> pages{QStringLiteral("/h/fr.html"), QStringLiteral("/h/en.html"), QStringLiteral("/h/pt-BR.html")};
    // The lookup is passed in as a function, so the choice is tested against a fixed set of paths
    // without touching the disk.
    const auto exists = [&](const QString& path) { return pages.contains(path); };
    // Languages are tried in order, and English comes last even if it is not listed. For example,
    // "fr-CA" has no page of its own and falls back to "fr", "pt-BR" is found under its full name
    // after "de" fails, and "de-AT" with "it" finds nothing and ends at en.html.
    const struct {
        QStringList languages;
        const char* page;
    } cases[] = {
        {{QStringLiteral("fr-CA"), QStringLiteral("en")}, "/h/fr.html"},
        {{QStringLiteral("fr_CA"), QStringLiteral("en")}, "/h/fr.html"},
        {{QStringLiteral("de"), QStringLiteral("pt-BR")}, "/h/pt-BR.html"},
        {{QStringLiteral("de-AT"), QStringLiteral("it")}, "/h/en.html"},
        {{}, "/h/en.html"},
        {{QStringLiteral("../../etc/passwd"), QStringLiteral("fr")}, "/h/fr.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBHelpWindow::helpPagePath(QStringLiteral("/h"), c.languages, exists), QString::fromUtf8(c.page))
            << c.languages.join(u',').toStdString();
}

TEST(QBHelpWindowTest, AnchorEntersTheScriptAsAnEscapedStringLiteral)
{
    EXPECT_EQ(QBHelpWindow::anchorScript(QStringLiteral("budgets")), QStringLiteral("window.location.hash=\"budgets\";"));
    // Single quotes need no escape because the literal is enclosed in double quotes, so the text
    // stays inside the string and does not run as code.
    EXPECT_EQ(QBHelpWindow::anchorScript(QStringLiteral("x';alert(1);'")),
              QStringLiteral("window.location.hash=\"x';alert(1);'\";"));
    // A double quote, a backslash or a line break would end or break the literal, so each is
    // escaped. The slash in the closing script tag is escaped as well, because an HTML parser ends
    // the script there even within a string.
    EXPECT_EQ(QBHelpWindow::anchorScript(QStringLiteral("a\"b\\c\n</script>")),
              QStringLiteral("window.location.hash=\"a\\\"b\\\\c\\n<\\/script>\";"));
}

TEST(QBHelpWindowTest, TemplateTakesTheContentOnceEvenWhenItHoldsPlaceholders)
{
    // The content holds "%2" and "{{width}}", which look like placeholders. They must come through
    // untouched while the template's own width becomes 700px, so the inserted content must not be
    // scanned for placeholders again.
    const QString page = QBHelpWindow::contentWithTemplate(QStringLiteral("<p>100%2 {{width}} sure</p>"),
                                                           QStringLiteral("lib:HelpTemplate"), 700);
    EXPECT_TRUE(page.contains(QStringLiteral("<p>100%2 {{width}} sure</p>")));
    EXPECT_TRUE(page.contains(QStringLiteral("max-width: 700px")));
    EXPECT_EQ(QBHelpWindow::contentWithTemplate(QStringLiteral("x"), QString(), 1), QStringLiteral("x"));
}

class QBHelpWindowShownTest : public ::testing::Test, public DelegateFixture {
protected:
    void writePage(const QString& name, const QByteArray& html)
    {
        QFile file(dir.filePath(QStringLiteral("help/") + name));
        // The folder has to exist before the file is opened for writing, since QFile does not
        // create missing folders.
        QDir().mkpath(QFileInfo(file).absolutePath());
        file.open(QIODevice::WriteOnly);
        file.write(html);
    }
};

TEST_F(QBHelpWindowShownTest, ShowsThePageSendsWebLinksToTheBrowserAndIsKept)
{
    QByteArray body = "<h1>Help</h1><p><a href=\"https://example.com/faq\">FAQ</a> <a href=\"file:///etc/passwd\">x</a>"
                      " <a href=\"#end\">end</a></p>";
    // The 200 lines make the page taller than the 600 pixel window, so that the "end" anchor lies
    // below the visible part and jumping to it must move the scroll bar.
    for (int i = 0; i < 200; ++i)
        body += "<p>line</p>";
    body += "<p><a name=\"end\"></a>The end</p>";
    writePage(QStringLiteral("en.html"), body);
    delegate.help = dir.filePath(QStringLiteral("help"));
    delegate.showHelp();
    QBHelpWindow* window = delegate.helpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(780, 600));
    EXPECT_EQ(window->minimumSize(), QSize(400, 400));
    EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("The end")));

    // The signal is emitted directly, so no mouse click has to hit a link. Only the https address
    // may reach the browser; the file link is dropped, and the help page stays in view after both.
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("https://example.com/faq")));
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(browsed, QList<QUrl>{QUrl(QStringLiteral("https://example.com/faq"))});
    EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("The end")));

    const int top = window->browser()->verticalScrollBar()->value();
    delegate.showHelpAtAnchor(QStringLiteral("end"));
    EXPECT_EQ(delegate.helpWindow(), window);
    EXPECT_GT(window->browser()->verticalScrollBar()->value(), top);

    // Closing only hides the window: the delegate still returns the same object, so the pointer
    // stays valid.
    window->close();
    EXPECT_EQ(delegate.helpWindow(), window);
}

TEST_F(QBHelpWindowShownTest, TheFrameIsKeptUnderItsNameForTheNextRun)
{
    delegate.help = dir.filePath(QStringLiteral("nowhere"));
    delegate.showHelp();
    QBHelpWindow* window = delegate.helpWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setGeometry(QRect(60, 70, 640, 480));
    window->close();

    // A second delegate on the same defaults has no window yet, so the size of 640 by 480 can only
    // come from the stored frame.
    TestAppDelegate next(&defaults, &controller);
    next.help = delegate.help;
    next.showHelp();
    EXPECT_EQ(next.helpWindow()->geometry().size(), QSize(640, 480));

    // A stored value that is not a frame must be ignored, which leaves the window at its default
    // size.
    defaults.setObject(QStringLiteral("garbage"), QBHelpWindow::frameKey);
    QBHelpWindow fresh(&defaults);
    EXPECT_EQ(fresh.size(), QSize(780, 600));
}

// Never a blank window: a missing page says the pages could not be found.
TEST_F(QBHelpWindowShownTest, AMissingPageSaysSo)
{
    delegate.help = dir.filePath(QStringLiteral("nowhere"));
    // Asking for an anchor on a page that does not exist must still show the message rather than
    // fail or leave the text empty.
    delegate.showHelpAtAnchor(QStringLiteral("missing"));
    ASSERT_NE(delegate.helpWindow(), nullptr);
    EXPECT_EQ(delegate.helpWindow()->browser()->toPlainText().trimmed(),
              QBFrameworkLocalizedString(QStringLiteral("HelpPageMissing")));
}

TEST_F(QBHelpWindowShownTest, APageThatIsNotUTF8SaysItIsMissingRatherThanShowGarbage)
{
    // The byte E9 starts a three-byte sequence in UTF-8, but "<" follows it, so the page cannot be
    // decoded. Not even its readable part, "caf", may be shown.
    writePage(QStringLiteral("en.html"), "<p>caf\xe9</p>");
    delegate.help = dir.filePath(QStringLiteral("help"));
    delegate.showHelp();
    const QString shown = delegate.helpWindow()->browser()->toPlainText().trimmed();
    EXPECT_FALSE(shown.contains(QStringLiteral("caf")));
    EXPECT_EQ(shown, QBFrameworkLocalizedString(QStringLiteral("HelpPageMissing")));
}

} // namespace
