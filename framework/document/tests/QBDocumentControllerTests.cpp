/*
 * Checks how QBDocumentController keeps its open documents and its list of recent files.
 * FakeDocument asks no more of a file than that it exists, so the result of an open depends on the
 * controller and the disk. The fixture gives the controller a settings file of its own in a
 * temporary folder. Opens complete before the call returns, so the tests look at the results
 * directly, without waiting.
 */
#include "document/QBDocument.h"
#include "document/QBDocumentController.h"
#include "platform/QBUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads any existing file; fails for a missing one.
class FakeDocument : public QBDocument {
public:
    bool readFromURL(const QUrl& url, QBError* error) override {
        if (QFile::exists(url.toLocalFile()))
            return true;
        // Code 7 serves only to be recognised: the failed open test looks for it to see that the
        // controller hands on the document's own error.
        QBError::set(error, QStringLiteral("Test"), 7, QStringLiteral("missing"));
        return false;
    }
    bool initializeUntitled(QBError*) override { return true; }
    void showWindows() override { ++shown; }
    // Counts the calls in place of showing a window, so a test can tell how often the document was
    // displayed.
    int shown = 0;
};

class QBDocumentControllerTest : public ::testing::Test {
protected:
    QBDocumentControllerTest()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , controller(&defaults) {
        controller.setDocumentFactory([] { return std::make_unique<FakeDocument>(); });
    }

    QUrl makeFile(const QString& name) {
        QFile file(dir.filePath(name));
        // Opening for writing is enough to create an empty file; the QFile closes it when it goes
        // out of scope.
        file.open(QIODevice::WriteOnly);
        return QUrl::fromLocalFile(file.fileName());
    }

    // The order of declaration matters: the settings need the folder's path, and the controller
    // needs the settings. Destruction runs the other way, so the folder goes last.
    QTemporaryDir dir;
    QBUserDefaults defaults;
    QBDocumentController controller;
};

TEST_F(QBDocumentControllerTest, RecentListIsMostRecentFirstWithoutRepeatsAndBounded) {
    for (int i = 0; i < 12; ++i)
        controller.noteNewRecentDocumentURL(makeFile(QStringLiteral("d%1.zdb").arg(i)));
    // After d0 to d11 the newest is d11. Noting d5 again must move it to the front, giving d5,
    // d11, d10 and so on, with d5 listed once.
    controller.noteNewRecentDocumentURL(makeFile(QStringLiteral("d5.zdb")));

    const QList<QUrl> recent = controller.recentDocumentURLs();
    ASSERT_EQ(recent.size(), QBDocumentController::maximumRecentDocumentCount);
    EXPECT_TRUE(recent.first().toLocalFile().endsWith(QStringLiteral("d5.zdb")));
    EXPECT_TRUE(recent.at(1).toLocalFile().endsWith(QStringLiteral("d11.zdb")));
    EXPECT_EQ(recent.count(recent.first()), 1);
}

TEST_F(QBDocumentControllerTest, RecentListSurvivesDamagedSettings) {
    // Three stored entries, one empty and two alike, must come out as a single URL.
    defaults.setObject(QStringList{QStringLiteral(""), QStringLiteral("file:///a.zdb"), QStringLiteral("file:///a.zdb")},
                       QString::fromLatin1(QBDocumentController::recentDocumentsKey));
    EXPECT_EQ(controller.recentDocumentURLs(), QList<QUrl>{QUrl(QStringLiteral("file:///a.zdb"))});
}

TEST_F(QBDocumentControllerTest, OpeningTwiceHandsBackTheOpenDocument) {
    const QUrl url = makeFile(QStringLiteral("a.zdb"));
    QBDocument* first = nullptr;
    controller.openDocumentWithContentsOfURL(url, true, [&](QBDocument* d, bool wasOpen, const QBError& e) {
        first = d;
        EXPECT_FALSE(wasOpen);
        EXPECT_TRUE(e.isNull());
    });
    ASSERT_NE(first, nullptr);
    bool wasOpen = false;
    QBDocument* second = nullptr;
    controller.openDocumentWithContentsOfURL(url, true, [&](QBDocument* d, bool open, const QBError&) {
        second = d;
        wasOpen = open;
    });
    EXPECT_EQ(second, first);
    EXPECT_TRUE(wasOpen);
    // The cast holds because the factory makes nothing but FakeDocument. Two opens with display
    // asked for give a count of 2 on the one document.
    EXPECT_EQ(static_cast<FakeDocument*>(first)->shown, 2);
    EXPECT_EQ(controller.recentDocumentURLs().value(0), first->fileURL());
}

TEST_F(QBDocumentControllerTest, AFailedOpenReportsTheDocumentsErrorAndKeepsNothing) {
    QBError error;
    bool called = false;
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.zdb"))), true,
                                             [&](QBDocument* d, bool, const QBError& e) {
                                                 called = true;
                                                 EXPECT_EQ(d, nullptr);
                                                 error = e;
                                             });
    // The expectations inside the lambda prove nothing if it never runs, so the call itself is
    // checked.
    EXPECT_TRUE(called);
    EXPECT_EQ(error.code(), 7);
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(controller.recentDocumentURLs().isEmpty());
}

TEST_F(QBDocumentControllerTest, WithoutFactoryNothingOpensAndTheCallerIsTold) {
    QBDocumentController bare(&defaults);
    QBError error;
    EXPECT_EQ(bare.openUntitledDocumentAndDisplay(true, &error), nullptr);
    EXPECT_FALSE(error.isNull());
}

TEST_F(QBDocumentControllerTest, ClosingRemovesTheDocumentAfterItsCallReturns) {
    QBDocument* untitled = controller.openUntitledDocumentAndDisplay(false, nullptr);
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->displayName(), QStringLiteral("Untitled"));
    // A QPointer turns null when its object is destroyed, which makes the moment of deletion
    // visible.
    QPointer<QBDocument> watched(untitled);
    untitled->close();
    EXPECT_TRUE(controller.documents().isEmpty());
    // Out of the list, yet still alive: close() was called on this very object, so deletion has to
    // wait until the call has returned.
    EXPECT_FALSE(watched.isNull());
    // No event loop runs in this test, so the deferred deletion is carried out by sending its
    // posted events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
