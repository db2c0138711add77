/*
 * Keeps the view installed in an area as a guarded pointer in a dynamic property of that area, and
 * swaps it inside a layout without margins that is made on first use.
 */
#include "window/QBMainViewAdditions.h"

#include "controls/QBBackgroundView.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr const char* kContentViewProperty = "qbContentView";

QVBoxLayout* fillingLayout(QBBackgroundView* area)
{
    if (auto* layout = qobject_cast<QVBoxLayout*>(area->layout()))
        return layout;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace

namespace QB {

QWidget* contentView(const QBBackgroundView* area)
{
    if (!area)
        return nullptr;
    // A missing property or a view deleted meanwhile both read as null.
    return area->property(kContentViewProperty).value<QPointer<QWidget>>().data();
}

void setContentView(QBBackgroundView* area, QWidget* view)
{
    if (!area)
        return;
    QWidget* old = contentView(area);
    if (old == view)
        return;
    QVBoxLayout* layout = fillingLayout(area);
    if (old) {
        layout->removeWidget(old);
        old->hide();
    }
    area->setProperty(kContentViewProperty, QVariant::fromValue(QPointer<QWidget>(view)));
    if (view) {
        // setParent hides a widget, so the show() after it is required. A null view just empties
        // the area.
        view->setParent(area);
        layout->addWidget(view);
        view->show();
    }
}

} // namespace QB
