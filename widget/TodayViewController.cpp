/*
 * Keeps two faces in one stacked widget: a permanent root face and an entry form created anew for
 * each entry. No flag records whether a form is open; the stack's current widget is the answer.
 * add() brings a form to the front, and the form's dismissRequested signal leads to
 * dismissViewController(), which restores the root face and disposes of the form.
 */
#include "TodayViewController.h"

#include "AddViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

TodayViewController::TodayViewController(QWidget* parent) : QWidget(parent)
{
    faces_ = new QStackedWidget(this);
    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(faces_);

    rootFace_ = new QWidget(faces_);
    auto* rootLayout = new QVBoxLayout(rootFace_);
    const QMargins styleMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin),
                                style()->pixelMetric(QStyle::PM_LayoutTopMargin),
                                style()->pixelMetric(QStyle::PM_LayoutRightMargin),
                                style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    rootLayout->setContentsMargins(widgetMarginInsetsForProposedMarginInsets(styleMargins));
    auto* title = new QLabel(tr("Note a transaction for Zelvano."), rootFace_);
    title->setWordWrap(true);
    rootLayout->addWidget(title);
    addButton_ = new QPushButton(tr("Add"), rootFace_);
    rootLayout->addWidget(addButton_, 0, Qt::AlignLeft);
    rootLayout->addStretch();
    faces_->addWidget(rootFace_);

    connect(addButton_, &QPushButton::clicked, this, &TodayViewController::add);
    setWindowTitle(tr("Zelvano Quick Entry"));
}

QMargins TodayViewController::widgetMarginInsetsForProposedMarginInsets(const QMargins& proposed)
{
    // Proposed margins of (9, 9, 9, 9) give (0, 9, 9, 9), in the order left, top, right, bottom.
    return QMargins(0, proposed.top(), proposed.right(), proposed.bottom());
}

void TodayViewController::add()
{
    // A form already on show stays, with whatever was typed in it.
    if (presentedViewController())
        return;
    auto* controller = new AddViewController(faces_);
    connect(controller, &AddViewController::dismissRequested, this,
            [this, controller] { dismissViewController(controller); });
    faces_->addWidget(controller);
    faces_->setCurrentWidget(controller);
    controller->nameField()->setFocus();
}

void TodayViewController::dismissViewController(AddViewController* controller)
{
    faces_->setCurrentWidget(rootFace_);
    faces_->removeWidget(controller);
    // removeWidget() does not delete the form. Deletion waits for the event loop because this slot
    // runs inside the form's own signal: a plain delete would destroy the object whose add() is
    // still on the call stack.
    controller->deleteLater();
    addButton_->setFocus();
}

AddViewController* TodayViewController::presentedViewController() const
{
    // The root face is a plain QWidget, so the cast yields null while it is showing.
    return qobject_cast<AddViewController*>(faces_->currentWidget());
}
