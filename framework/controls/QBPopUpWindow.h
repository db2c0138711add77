#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QBUndoManager;
class QBViewController;
class QPropertyAnimation;

// What a window answers for the windows it owns, as a window delegate does:
// a pop-up asks its parent window for the undo manager of its edits.
class QBWindowDelegate {
public:
    virtual ~QBWindowDelegate() = default;
    virtual QBUndoManager* windowWillReturnUndoManager(QWidget* window) = 0;
};

class QBPopUpWindow;

// The pop-up's content: the main view first, the accessory container under
// it; behind both, the caller's drawing block.
class QBPopUpWindowFrameView : public QWidget {
    Q_OBJECT
public:
    explicit QBPopUpWindowFrameView(QBPopUpWindow* window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBPopUpWindow* window_;
};

// A borderless, translucent pop-up over a control (a calendar, a detail, a
// choice list). It closes when it loses the focus, fading where the
// platform has window opacity, but not while a dialog it opened is up; its
// closing block runs on every close. An accessory controller's view can
// grow it below its main view.
class QBPopUpWindow : public QWidget {
    Q_OBJECT
public:
    using DrawingBlock = std::function<void(QWidget* view, const QRect& dirtyRect)>;
    using ClosingBlock = std::function<void(QBPopUpWindow*)>;

    QBPopUpWindow(QWidget* view, DrawingBlock drawingBlock);
    ~QBPopUpWindow() override;

    QWidget* view() const { return view_; }
    QBPopUpWindowFrameView* frameView() const { return frameView_; }
    const DrawingBlock& drawingBlock() const { return drawingBlock_; }
    void setDrawingBlock(DrawingBlock block);
    const ClosingBlock& closingBlock() const { return closingBlock_; }
    void setClosingBlock(ClosingBlock block) { closingBlock_ = std::move(block); }

    QBViewController* accessoryViewController() const { return accessoryViewController_.get(); }
    // Another controller only: the old accessory gives back its height, the
    // new view widens the window on both sides (kept on its screen) and grows
    // it downward; none only shrinks it.
    void setAccessoryViewController(std::unique_ptr<QBViewController> controller, bool animated = false);

    // Shows the pop-up over the parent window and gives it the focus.
    void showInParentWindow(QWidget* parent, ClosingBlock block);
    // The frame the window takes for an accessory of the given size; pure,
    // for the placement rules.
    static QRect frameForAccessory(const QRect& frame, const QRect& present, const QSize& accessory,
                                   const QRect& screen);
    // The undo manager the parent window's delegate gives, or none.
    QBUndoManager* undoManager() const;
    // Losing the focus: fade (where the platform has opacity) and close.
    void resignKeyWindow();
    bool isFading() const { return fading_; }
    // Closes at once, then runs the closing block.
    void closeWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool hasDialogUp() const;
    void startFade();
    void removeAccessory(QRect& frame);

    QWidget* view_;
    QBPopUpWindowFrameView* frameView_;
    QWidget* accessorySuperview_ = nullptr;
    DrawingBlock drawingBlock_;
    ClosingBlock closingBlock_;
    std::unique_ptr<QBViewController> accessoryViewController_;
    QPointer<QPropertyAnimation> fade_;
    bool fading_ = false;
    bool closing_ = false;
};
