#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLineEdit;
#include <QMenu>
class QToolBar;
class ZVDocument;

// The window of a document: the toolbar (a slot of tag 1 for the pane switch, the
// search field with its menu of searchable lists), the menus of the document's
// commands, and the three-pane main view as its centre. Closing the window closes
// the document the way the document controller does (an untitled edited one asks).
class ZVDocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ZVDocumentWindow(ZVDocument* document);
    ~ZVDocumentWindow() override;

    ZVDocument* document() const { return document_; }
    QToolBar* toolBar() const { return toolBar_; }
    // The toolbar items by tag; the item of tag 1 holds the pane switch.
    QWidget* toolBarItemWithTag(int tag) const;
    QLineEdit* searchField() const { return searchField_; }
    QMenu* searchMenu() const { return searchMenu_; }
    void setSearchMenu(QMenu* menu);
    // The menu item of a command ("saveDocument:", "addAccount:", ...).
    QAction* action(const QString& command) const { return actions_.value(command); }
    // The window title follows the document's name and edited state.
    void updateTitle();
    // The document has agreed to close: the window goes without asking again.
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QSize initialSize();
    // Sized and placed inside the screen's available area (the panels excluded), centred,
    // with room for the title bar the window manager adds.
    void fitToScreen();
    QAction* addCommand(QMenu* menu, const QString& command, const QString& title,
                        const QKeySequence& shortcut, std::function<void()> perform);
    void buildMenus();
    void buildToolBar();
    void updateUndoTitles();

    QPointer<ZVDocument> document_;
    QToolBar* toolBar_ = nullptr;
    QHash<int, QWidget*> toolBarItems_;
    QLineEdit* searchField_ = nullptr;
    QAction* searchMenuAction_ = nullptr;
    QPointer<QMenu> searchMenu_;
    QHash<QString, QAction*> actions_;
    bool closingConfirmed_ = false;
};
