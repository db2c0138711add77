#pragma once

#include "store/QBSynchronizationChangesGroup.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QList>
#include <QPointer>

class QBOutlineView;

// The review list's rows: the groups (already sorted by the controller) at the top
// level, their changes as leaves. A group row is as tall as its title wrapped in the
// list's width; a change's choice, set here or anywhere else, repaints its row.
// The whole list is replaced at once: a new step gives a new list. Main thread only.
class QBSynchronizationChangesDataSource : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { ChangeRole = Qt::UserRole + 1 };

    explicit QBSynchronizationChangesDataSource(QObject* parent = nullptr);
    ~QBSynchronizationChangesDataSource() override;

    QString name() const { return QStringLiteral("Changes"); }
    const QList<QBSynchronizationChangesGroupPtr>& groups() const { return groups_; }
    void setGroups(const QList<QBSynchronizationChangesGroupPtr>& groups);

    // Shown on every other-side choice button.
    const QImage& otherIcon() const { return otherIcon_; }
    void setOtherIcon(const QImage& icon) { otherIcon_ = icon; }

    // The list whose width wraps the group titles.
    QBOutlineView* outlineView() const { return outlineView_; }
    void setOutlineView(QBOutlineView* view) { outlineView_ = view; }

    QBSynchronizationChangesGroupPtr groupForIndex(const QModelIndex& index) const;
    QBSynchronizationChangePtr changeForIndex(const QModelIndex& index) const;
    QModelIndex indexOfChange(const QBSynchronizationChange* change) const;

    // A group row's height: its title wrapped in the standard light font within the
    // width less 16 (at most 1000 high), plus 6.
    static int heightOfGroupTitle(const QString& title, int width);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void keepOtherDidChange(const QBSynchronizationChange* change);

    QList<QBSynchronizationChangesGroupPtr> groups_;
    // Where each change sits, to repaint only its row.
    QHash<const QBSynchronizationChange*, QPair<int, int>> positions_;
    QList<QMetaObject::Connection> connections_;
    QImage otherIcon_;
    QPointer<QBOutlineView> outlineView_;
};
