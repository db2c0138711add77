#include "window/QBAccessoryView.h"

#include "window/QBViewController.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

const char* const ConstrainedLabel = "qbAccessoryLabelConstrained";

QPropertyAnimation* fade(QWidget* view, double from, double to, QObject* parent)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", parent);
    animation->setDuration(QBAccessoryView::FadeDurationMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

} // namespace

QBAccessoryView::QBAccessoryView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(0);
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr, [this](const QBNotification&) { updateLabels(); });
}

QBAccessoryView::~QBAccessoryView()
{
    // The content belongs to its controller or to whoever made it.
    if (contentView_ && contentView_->parentWidget() == this)
        contentView_->setParent(nullptr);
    if (contentViewController_ && contentViewController_->isViewLoaded())
        delete contentViewController_->view();
}

void QBAccessoryView::setDefaultHeight(double height)
{
    defaultHeight_ = height;
    if (!contentView_)
        setFixedHeight(int(height));
}

void QBAccessoryView::setContentViewController(std::unique_ptr<QBViewController> controller, bool animated)
{
    QWidget* view = controller ? controller->view() : nullptr;
    setContentView(view, std::move(controller), animated);
}

void QBAccessoryView::collectLabels(QWidget* view, QList<QWidget*>& labels, bool enterAccessories) const
{
    if (view->property("qbTag").isValid() && view->property("qbTag").toLongLong() == labelsTag_) {
        labels.append(view);
        return;
    }
    if (auto* accessory = qobject_cast<QBAccessoryView*>(view); accessory && !enterAccessories) {
        // Its current content only: for a swap under way, the incoming view.
        if (accessory->contentView_)
            collectLabels(accessory->contentView_, labels, enterAccessories);
        return;
    }
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collectLabels(child, labels, enterAccessories);
}

int QBAccessoryView::alignLabels(bool constrainNew)
{
    if (labelsTag_ == -1)
        return 0;
    QList<QWidget*> labels;
    collectLabels(window(), labels, false);
    int width = 0;
    for (QWidget* label : std::as_const(labels))
        width = std::max(width, label->sizeHint().width());
    for (QWidget* label : std::as_const(labels)) {
        if (!constrainNew && !label->property(ConstrainedLabel).toBool())
            continue;
        label->setProperty(ConstrainedLabel, true);
        label->setMinimumWidth(width);
    }
    return width;
}

void QBAccessoryView::updateLabels()
{
    if (labelsTag_ == -1)
        return;
    QList<QWidget*> labels;
    collectLabels(window(), labels, true);
    int width = 0;
    for (QWidget* label : std::as_const(labels))
        width = std::max(width, label->sizeHint().width());
    for (QWidget* label : std::as_const(labels))
        if (label->property(ConstrainedLabel).toBool())
            label->setMinimumWidth(width);
}

void QBAccessoryView::removeView(QWidget* view)
{
    if (!view || view == contentView_)
        return;
    view->setGraphicsEffect(nullptr); // back at full opacity
    if (view->parentWidget() == this) {
        layout()->removeWidget(view);
        view->setParent(nullptr);
    }
}

void QBAccessoryView::showContent()
{
    if (!contentView_) {
        setMinimumWidth(0);
        setFixedHeight(int(defaultHeight_));
        return;
    }
    setMinimumWidth(0);
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    layout()->addWidget(contentView_);
    contentView_->show();
}

void QBAccessoryView::setContentView(QWidget* view, std::unique_ptr<QBViewController> controller, bool animated)
{
    if (view == contentView_)
        return;
    QPointer<QWidget> old = contentView_;
    std::shared_ptr<QBViewController> oldController(std::move(contentViewController_));
    contentView_ = view;
    contentViewController_ = std::move(controller);
    if (old && old->parentWidget() == this) {
        // Out of the walk: the outgoing labels do not count.
        layout()->removeWidget(old);
    }
    if (!animated || !old) {
        removeView(old);
        if (old && oldController && oldController->isViewLoaded() && oldController->view() == old)
            old->setParent(nullptr);
        alignLabels(true);
        showContent();
        return;
    }
    const int width = alignLabels(true);
    Q_UNUSED(width);
    QPointer<QWidget> incoming = view;
    QPropertyAnimation* fadeOut = fade(old, 1, 0, this);
    connect(fadeOut, &QPropertyAnimation::finished, this, [this, old, oldController, incoming] {
        removeView(old);
        if (contentView_ != incoming)
            return; // overtaken by a later swap
        // Then the size moves to the new content's, and only then the content fades in.
        auto* resize = new QPropertyAnimation(this, "animatedSize", this);
        resize->setDuration(ResizeDurationMs);
        resize->setStartValue(QSize(0, height()));
        resize->setEndValue(targetSizeForContent(incoming));
        connect(resize, &QPropertyAnimation::finished, this, [this, incoming] {
            if (contentView_ != incoming)
                return;
            showContent();
            if (!incoming)
                return;
            QPropertyAnimation* fadeIn = fade(incoming, 0, 1, this);
            connect(fadeIn, &QPropertyAnimation::finished, this, [incoming] {
                if (incoming)
                    incoming->setGraphicsEffect(nullptr);
            });
            fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
        });
        resize->start(QAbstractAnimation::DeleteWhenStopped);
    });
    fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize QBAccessoryView::targetSizeForContent(QWidget* view) const
{
    if (!view)
        return QSize(0, int(defaultHeight_));
    const QSize fitting = view->sizeHint();
    return QSize(std::max(fitting.width(), 0), std::max(view->height(), fitting.height()));
}

void QBAccessoryView::setAnimatedSize(const QSize& size)
{
    setMinimumWidth(size.width());
    setFixedHeight(size.height());
}
