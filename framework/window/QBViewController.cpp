/*
 * Creates a view on first request and deletes it only while no Qt parent owns it.
 */
#include "window/QBViewController.h"

QBViewController::QBViewController(QObject* parent) : QObject(parent) {}

QBViewController::~QBViewController()
{
    // A view still without a parent is ours.
    if (view_ && !view_->parentWidget())
        delete view_.data();
}

QWidget* QBViewController::view()
{
    if (!view_) {
        // An overrider must call setView(), or view() returns null and loads again on the next
        // call.
        loadView();
        viewDidLoad();
    }
    return view_;
}

void QBViewController::setView(QWidget* view)
{
    if (view_ == view)
        return;
    if (view_ && !view_->parentWidget())
        view_->deleteLater();
    view_ = view;
}

void QBViewController::loadView()
{
    setView(new QWidget);
}
