#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QBActivityQueue;
class QBBackgroundView;
class QBViewController;

// A sheet around one root view controller: opened window-modal on a
// document window, its size kept under its frame autosave name, its undo
// and redo acting on the root controller's document. Sheets begun through
// a document's activity queue show one after the other.
class QBAttachedWindow : public QDialog {
    Q_OBJECT
public:
    using Block = std::function<void(QBAttachedWindow*)>;

    static QBAttachedWindow* attachedWindowWithRootViewController(std::unique_ptr<QBViewController> controller,
                                                                 const QString& frameAutosaveName,
                                                                 QWidget* parent = nullptr);
    explicit QBAttachedWindow(std::unique_ptr<QBViewController> controller, QWidget* parent = nullptr);
    ~QBAttachedWindow() override;

    QBViewController* rootViewController() const { return rootViewController_.get(); }
    // The same controller again does nothing.
    void setRootViewController(std::unique_ptr<QBViewController> controller, bool animated = false);
    QString frameAutosaveName() const { return frameAutosaveName_; }
    // Takes the size saved under the name, when there is one.
    void setFrameAutosaveName(const QString& name);
    QBBackgroundView* contentView() const { return contentView_; }

    void beginSheetInWindow(QWidget* window, Block block);
    // Queued behind the document's other activities; the sheet's end ends the activity.
    void beginSheetInWindow(QWidget* window, QBActivityQueue& activities, Block block);
    void endSheet();
    // Ends the sheet whatever the focused field holds.
    void cancelSheet();
    // Ends the sheet only when the focused field accepts its value; true when it ended.
    bool validateSheet();
    // Takes the focus from the edited field; false when its value is not acceptable.
    bool resignFirstResponder(bool force);
    void undo();
    void redo();
    // Escape cancels.
    void reject() override { cancelSheet(); }

    // Content that cannot stretch (a form of fields) gets its own height: a saved frame, or
    // the size of a view before its buttons or sections changed, left a blank area under
    // OK and Cancel. Content with lists keeps the size it was given. Done as the sheet begins.
    void fitToContent();

private:
    void saveFrame() const;

    std::unique_ptr<QBViewController> rootViewController_;
    QBBackgroundView* contentView_;
    QString frameAutosaveName_;
    Block block_;
};
