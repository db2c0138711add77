#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The base of the items of collection views that follow the interface size: the hook
// runs when a view is set and whenever the interface size changes.
class QBCollectionViewItem : public QObject {
    Q_OBJECT
public:
    explicit QBCollectionViewItem(QObject* parent = nullptr);

    QWidget* view() const { return view_; }
    void setView(QWidget* view);

    virtual void userInterfaceSizeDidChange() {}

private:
    QPointer<QWidget> view_;
};
