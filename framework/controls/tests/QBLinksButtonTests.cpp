/*
 * Checks a button that shows and edits the file links shared by a set of containers. The test
 * owners store copies of the links and tell "no list" apart from an empty list, and the button
 * reads and writes them through the "links" key. The fixture creates real files in a temporary
 * folder, since menu state and preview depend on what is on disk. The tests then follow a change
 * from the button into the owners and back out through the title, the menu and the preview window.
 */
#include "controls/QBLinksButton.h"

#include "controls/QBLinksPreviewWindow.h"
#include "foundation/QBFileLink.h"
#include "foundation/QBLink.h"
#include "platform/QBClass.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An owner of links: "links" is none until a list is set, and a set list is
// kept as copies (through the links' archive), as stored owners do.
class LinksOwner : public QBRuntimeObject {
    QB_RUNTIME_CLASS(LinksOwner)
public:
    QVariant linksValue() const
    {
        if (!links_)
            return {};
        // The list holds borrowed pointers; links_ still owns the objects, so they are valid only
        // until the next set or reset.
        QList<QBLink*> list;
        for (const auto& link : *links_)
            list.append(link.get());
        return qbWrapList(list);
    }
    void setLinksValue(const QVariant& value)
    {
        if (!value.isValid()) {
            links_.reset();
        } else {
            const QList<const QBLink*> list = qbUnwrapList<const QBLink>(value);
            // Archiving and reading back gives each owner its own link objects. The right side is
            // finished before links_ is replaced, so pointers taken from this owner's present list
            // can still be read.
            links_ = QBLinksFromArchivedData(QBArchivedDataWithLinks(list));
        }
        // Reached from both branches, so clearing the list is announced just like setting one.
        didChangeValueForKey(u"links");
    }

private:
    std::optional<QBLinkList> links_;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(LinksOwner, QBRuntimeObject, [](QBClassBuilder<LinksOwner>& c) {
    c.property("links", &LinksOwner::linksValue, &LinksOwner::setLinksValue);
})

namespace {

class QBLinksButtonTest : public ::testing::Test {
protected:
    QUrl file(const QString& name, const QByteArray& contents = "text")
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
        return QUrl::fromLocalFile(out.fileName());
    }

    QStringList menuTitles()
    {
        // Emitting the signal by hand stands in for opening the menu, so the actions are read in
        // the state a user would see, with no popup on screen.
        button.itemsMenu()->aboutToShow();
        QStringList titles;
        for (QAction* action : button.itemsMenu()->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }

    QTemporaryDir folder;
    // Declared after the folder and so destroyed before it; the owners are locals of the tests and
    // are gone before either.
    QBLinksButton button;
};

TEST_F(QBLinksButtonTest, ContainersShowTheirCommonLinks)
{
    LinksOwner first, second;
    // Only the first owner gets an empty list; the second has none at all, and adding files must
    // still fill both.
    first.setLinksValue(QVariantList());
    button.setContainers({&first, &second});
    button.addFileURLs({file("b.txt"), file("a.txt")});
    ASSERT_TRUE(button.links());
    EXPECT_EQ(button.links()->size(), 2); // equal file URLs in both
    EXPECT_EQ(button.title(), "2 Links");
    // The files were added as b, a, but the menu lists them by name.
    EXPECT_EQ(menuTitles(), QStringList({"a.txt", "b.txt", "-", "Add Files…", "Remove All Links", "Preview"}));

    // The lists now differ: nothing is shown and only adding is offered.
    second.setLinksValue(QVariantList());
    EXPECT_FALSE(button.links());
    EXPECT_EQ(button.title(), "0 Link");
    EXPECT_EQ(menuTitles(), QStringList({"Add Files…"}));

    // Cleaning works even while no common list is shown, and it leaves the owner with no list
    // rather than an empty one.
    button.cleanLinks();
    EXPECT_FALSE(first.linksValue().isValid());
}

TEST_F(QBLinksButtonTest, ContainersWithoutAListArePassedOverOnlyBeforeTheFirstList)
{
    LinksOwner none, some;
    some.setLinksValue(QVariantList());
    button.setContainers({&some});
    button.addFileURLs({file("x.txt"), file("y.txt")});

    button.setContainers({&none, &some});
    ASSERT_TRUE(button.links());
    EXPECT_EQ(button.links()->size(), 2);
    // With the same two owners in the other order, the missing list comes after a real one and
    // counts as a difference, so nothing is common.
    button.setContainers({&some, &none});
    EXPECT_FALSE(button.links());
    button.setContainers({});
    EXPECT_FALSE(button.links());
    EXPECT_EQ(button.title(), "0 Link");
}

TEST_F(QBLinksButtonTest, EditsRunInsideTheEditBlockAndAMissingFileIsGreyedButKept)
{
    LinksOwner first, second;
    first.setLinksValue(QVariantList());
    second.setLinksValue(QVariantList());
    button.setContainers({&first, &second});
    int edits = 0;
    // The button hands over the whole change as a function; nothing is edited unless the block
    // calls it.
    button.setEditBlock([&](const std::function<void()>& change) {
        ++edits;
        change();
    });
    const QUrl gone = file("gone.txt");
    button.addFileURLs({file("kept.txt"), gone});
    EXPECT_EQ(edits, 1) << "both containers change inside one edit";
    QFile::remove(gone.toLocalFile());

    EXPECT_EQ(menuTitles(), QStringList({"gone.txt", "kept.txt", "-", "Add Files…", "Remove All Links", "Preview"}));
    // Read after menuTitles(), which has just fired aboutToShow with the file already deleted. In
    // name order "gone.txt" is item 0.
    const QList<QAction*> items = button.itemsMenu()->actions();
    EXPECT_FALSE(items.at(0)->isEnabled()) << "the missing file is greyed";
    EXPECT_TRUE(items.at(1)->isEnabled());
    EXPECT_EQ(button.links()->size(), 2) << "and stays attached";

    button.cleanLinks();
    EXPECT_EQ(edits, 2);
    EXPECT_FALSE(second.linksValue().isValid());
}

TEST_F(QBLinksButtonTest, TitleCountsTheLinks)
{
    LinksOwner owner;
    owner.setLinksValue(QVariantList());
    button.setContainers({&owner});
    button.addFileURLs({file("one.txt")});
    EXPECT_EQ(button.title(), "1 Link");
    button.setFlat(true);
    // The flat state is set first, and the title is checked only after this refresh.
    button.updateLinks();
    EXPECT_TRUE(button.title().isEmpty()); // borderless: the attachment image only
    EXPECT_FALSE(button.icon().isNull());
}

TEST_F(QBLinksButtonTest, PreviewShowsTextItselfAndOtherFilesByNameAndSize)
{
    LinksOwner owner;
    owner.setLinksValue(QVariantList());
    button.setContainers({&owner});
    button.addFileURLs({file("notes.txt", "plain words"), file("data.bin", QByteArray(300, '\0'))});
    button.previewLinks();
    QBLinksPreviewWindow* preview = button.previewWindow();
    ASSERT_NE(preview, nullptr);
    // Finds a link by window title, because the test does not rely on the order of the links. The
    // preview is left on the match; without one it stays on index 1 and the checks after the call
    // fail.
    const auto showing = [preview](const QString& name) {
        for (qsizetype i = 0; i < 2; ++i) {
            preview->showLinkAtIndex(i);
            if (preview->windowTitle() == name)
                return;
        }
    };
    showing("notes.txt");
    EXPECT_EQ(preview->shownKind(), QBLinksPreviewWindow::Kind::Text);
    EXPECT_EQ(preview->shownText(), "plain words");
    showing("data.bin");
    EXPECT_EQ(preview->shownKind(), QBLinksPreviewWindow::Kind::File);
    EXPECT_TRUE(preview->shownFileDescription().startsWith("data.bin\n"));

    // The owner's links change while the preview is open: it follows them.
    button.cleanLinks();
    EXPECT_EQ(preview->shownKind(), QBLinksPreviewWindow::Kind::Nothing);
    preview->close();
}

} // namespace
