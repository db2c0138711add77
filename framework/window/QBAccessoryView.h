#pragma once

#include "platform/QBNotificationCenter.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class QBViewController;

// Shows one content view (the part of an editor that depends on a choice),
// swapped with an optional fade; while empty it is defaultHeight high. The
// labels of every editor in its window (widgets whose "qbTag" is labelsTag)
// share one width: the largest of their size hints, set as minimum width.
// A removed content view goes back to whoever made it, at full opacity.
class QBAccessoryView : public QWidget {
    Q_OBJECT
    // Driven between the fades of an animated swap: minimum width and fixed height.
    Q_PROPERTY(QSize animatedSize READ animatedSize WRITE setAnimatedSize)
public:
    static constexpr int FadeDurationMs = 150;
    static constexpr int ResizeDurationMs = 150;

    explicit QBAccessoryView(QWidget* parent = nullptr);
    ~QBAccessoryView() override;

    double defaultHeight() const { return defaultHeight_; }
    void setDefaultHeight(double height);
    // -1 turns label alignment off.
    qint64 labelsTag() const { return labelsTag_; }
    void setLabelsTag(qint64 tag) { labelsTag_ = tag; }
    QWidget* contentView() const { return contentView_; }
    QBViewController* contentViewController() const { return contentViewController_.get(); }

    void setContentView(QWidget* view, bool animated = false) { setContentView(view, nullptr, animated); }
    void setContentViewController(std::unique_ptr<QBViewController> controller, bool animated = false);
    // The same view again does nothing; a later swap overtakes an animated one.
    void setContentView(QWidget* view, std::unique_ptr<QBViewController> controller, bool animated);
    // The interface size changed: every constrained label takes the new common width.
    void updateLabels();
    // The common label width over the window, the incoming content counted in place of the outgoing.
    int alignLabels(bool constrainNew);
    // The size the content asks for: its fitting width and the larger of its height and
    // fitting height; without content, no width and the default height.
    QSize targetSizeForContent(QWidget* view) const;
    QSize animatedSize() const { return QSize(minimumWidth(), height()); }
    void setAnimatedSize(const QSize& size);

private:
    void showContent();
    void removeView(QWidget* view);
    void collectLabels(QWidget* view, QList<QWidget*>& labels, bool enterAccessories) const;

    double defaultHeight_ = 0;
    qint64 labelsTag_ = -1;
    QPointer<QWidget> contentView_;
    std::unique_ptr<QBViewController> contentViewController_;
    QBNotificationToken sizeToken_;
};
