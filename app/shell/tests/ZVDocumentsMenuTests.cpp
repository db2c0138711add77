/*
 * Checks the menu of document copies against a fake source and fake versions that store their
 * completion callbacks instead of answering. The test calls a stored callback when it wants the
 * search or the opening to end, so it can look at the menu both before and after. Confirmations
 * and errors are gathered in the fixture through the callbacks given to the menu object.
 */
#include "shell/ZVDocumentsMenu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class FakeVersion : public ZVDocumentCopySource::Version {
public:
    explicit FakeVersion(QString title) : title_(std::move(title)) {}
    QString title() const override { return title_; }
    void createDocument(std::function<void(QBDocument*, const QBError&)> completion) override
    {
        // Nothing is opened until the test calls this, so the time in between can be checked.
        pending = std::move(completion);
    }
    std::function<void(QBDocument*, const QBError&)> pending;

private:
    QString title_;
};

class FakeSource : public ZVDocumentCopySource {
public:
    QString description() const override { return QStringLiteral("Dropbox"); }
    void searchAvailableDocuments(std::function<void(const std::optional<Versions>&)> completion) override
    {
        // A new search replaces the stored callback, so a test must answer it after the
        // menuNeedsUpdate call it belongs to.
        search = std::move(completion);
    }
    void deleteAvailableDocuments() override { ++deletions; }
    void showLoginController() override { ++logins; }

    std::function<void(const std::optional<Versions>&)> search;
    int deletions = 0;
    int logins = 0;
};

QStringList titles(const QMenu& menu)
{
    QStringList list;
    for (const QAction* action : menu.actions())
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// The source and the values used by the callbacks are declared before the menu object, so they
// exist before it and outlive it.
struct ZVDocumentsMenuTest : ::testing::Test {
    FakeSource source;
    bool answer = true;
    QStringList confirmations;
    QList<QBError> errors;
    ZVDocumentsMenu documents{&source,
                              [this](const QString& title, const QString&) {
                                  confirmations.append(title);
                                  return answer;
                              },
                              [this](QBDocument*, const QBError& error) { errors.append(error); }};
    QMenu menu;
};

} // namespace

TEST_F(ZVDocumentsMenuTest, SearchingThenCopiesWithTheDeleteItem)
{
    documents.menuNeedsUpdate(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_FALSE(menu.actions().first()->isEnabled());
    // The test keeps its own reference, so the version survives its callback even if the menu
    // object lets go of it there.
    auto version = std::make_shared<FakeVersion>(QStringLiteral("Ledger on laptop"));
    source.search(ZVDocumentCopySource::Versions{version});
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Ledger on laptop"));
    EXPECT_TRUE(menu.actions()[1]->isSeparator());

    menu.actions()[0]->trigger();
    EXPECT_EQ(documents.openingVersionCount(), 1); // held while it opens
    // A failed opening must also release the held version and pass the error on unchanged.
    version->pending(nullptr, QBError(QStringLiteral("Test"), 3, QStringLiteral("no copy")));
    EXPECT_EQ(documents.openingVersionCount(), 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().code(), 3);

    menu.actions()[2]->trigger();
    EXPECT_EQ(source.deletions, 1);
    // With the confirmation refused, the question is asked a second time but the deletion count
    // stays at 1.
    answer = false;
    menu.actions()[2]->trigger();
    EXPECT_EQ(source.deletions, 1);
    EXPECT_EQ(confirmations.size(), 2);
}

TEST_F(ZVDocumentsMenuTest, NoCopiesOrNoSearch)
{
    documents.menuNeedsUpdate(&menu);
    // An empty list means the search worked and found nothing, which leaves one disabled item.
    source.search(ZVDocumentCopySource::Versions{});
    ASSERT_EQ(menu.actions().size(), 1); // no separator, no delete item
    EXPECT_FALSE(menu.actions().first()->isEnabled());

    documents.menuNeedsUpdate(&menu);
    // No list at all means there was no search result, and the single item is then enabled and
    // leads to the login.
    source.search(std::nullopt);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_TRUE(menu.actions().first()->isEnabled());
    menu.actions().first()->trigger();
    EXPECT_EQ(source.logins, 1);
}
