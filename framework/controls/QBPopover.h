#pragma once

#include <QFrame>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QBViewController;

// A transient popover: a popup frame that closes when the user interacts
// outside it and then calls its block once. It owns its content controller.
class QBPopover : public QFrame {
    Q_OBJECT
public:
    using Block = std::function<void(QBPopover*)>;
    // Edges of the anchor rectangle: 1 is its minimum-y edge (the top).
    enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

    static QBPopover* popoverWithContentViewController(std::unique_ptr<QBViewController> controller);
    static QBPopover* popoverWithContentView(QWidget* view);
    ~QBPopover() override;

    QBViewController* contentViewController() const { return controller_.get(); }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    // Where the popover was placed, in the anchor view's coordinates.
    QRect anchorRect() const { return anchorRect_; }
    int preferredEdge() const { return edge_; }
    // Stores the block and shows the popover at the edge of the view's rectangle.
    void showRelativeToRect(const QRect& rect, QWidget* view, int edge, Block block);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    explicit QBPopover(QWidget* content);
    void popoverDidClose();

    std::unique_ptr<QBViewController> controller_;
    Block block_;
    QRect anchorRect_;
    int edge_ = MinYEdge;
};
