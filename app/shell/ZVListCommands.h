#pragma once

#include <QLabel>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QToolButton>

class QBOutlineView;
class QBRuntimeObject;
class QBSectionsController;
class QBTreeNodesDataSource;
class QWidget;

// The commands of a settings list, reachable twice: in the bar under the list
// (+ adds, − removes, an actions pop-up holds the list's commands) and in the
// list's context menu. A new row is selected with its name in edit, and an
// empty list says in one line how to add. Each command that stores a change is
// one undo step named after the command.
class ZVListCommands : public QObject {
    Q_OBJECT
public:
    // Commands the lists share; any other action goes to the list's performAction.
    static inline const QString Add = QStringLiteral("add:");
    static inline const QString AddGroup = QStringLiteral("addGroup:");
    // A new object under the first selected one (a subcategory).
    static inline const QString AddChild = QStringLiteral("addChild:");
    static inline const QString Remove = QStringLiteral("remove:");

    struct Command {
        QString action;   // empty: a separator
        QString titleKey; // key of the main string table
    };

    // The controller shows the list; the column is the one whose text is the
    // row's name. No hint key: no hint.
    ZVListCommands(QBSectionsController* controller, QBTreeNodesDataSource* list, QList<Command> commands,
                   const QString& emptyHintKey, int nameColumn = 0, QObject* parent = nullptr);
    ~ZVListCommands() override;

    // The bar, built with the controller's view; it belongs to this object
    // until a window takes it.
    QWidget* barView();
    QToolButton* addButton() const { return addButton_; }
    QToolButton* removeButton() const { return removeButton_; }
    QToolButton* actionsButton() const { return actionsButton_; }
    QMenu* actionsMenu() const { return actionsMenu_; }
    QMenu* contextMenu() const { return contextMenu_; }
    QLabel* emptyHint() const { return emptyHint_; }

    bool validate(const QString& action) const;
    void perform(const QString& action);
    // Enables the buttons and menu items and shows the hint as the list stands.
    void update();

private:
    void build();
    void addEmptyHint(QBOutlineView* outline);
    QMenu* makeMenu(bool withRemove);
    void addNewObject(QBRuntimeObject* object, QBRuntimeObject* parent);
    void editSelectedName();
    QString titleOf(const QString& action) const;

    QBSectionsController* controller_;
    QBTreeNodesDataSource* list_;
    QList<Command> commands_;
    QString emptyHintKey_;
    int nameColumn_;
    QPointer<QWidget> bar_;
    QPointer<QToolButton> addButton_;
    QPointer<QToolButton> removeButton_;
    QPointer<QToolButton> actionsButton_;
    QPointer<QMenu> actionsMenu_;
    QPointer<QMenu> contextMenu_;
    QPointer<QLabel> emptyHint_;
};
