#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QBSectionsController;
class QBTreeNode;
class QBTreeNodesDataSource;

// One named section of a sections controller: an ordered list of data
// sources whose top-level nodes are shown one after the other under the
// section's row. Owns its data sources; main thread only.
class QBSection {
public:
    QBSection(const QString& name, const QString& title);
    virtual ~QBSection();
    QBSection(const QBSection&) = delete;
    QBSection& operator=(const QBSection&) = delete;

    const QString& name() const { return name_; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QString& comment() const { return comment_; }
    void setComment(const QString& comment) { comment_ = comment; }
    // A ready-made cell for the section row (not owned), else one made for viewIdentifier.
    QWidget* view() const
    {
        if (!view_ && viewMaker_)
            view_ = viewMaker_();
        return view_;
    }
    void setView(QWidget* view) { view_ = view; }
    // The ready-made cell comes from the maker when it is first asked for (a list of many
    // groups shows few of them); the maker answers again if that cell goes.
    void setViewMaker(std::function<QWidget*()> maker)
    {
        viewMaker_ = std::move(maker);
        view_ = nullptr;
    }
    const QString& viewIdentifier() const { return viewIdentifier_; }
    void setViewIdentifier(const QString& identifier) { viewIdentifier_ = identifier; }

    bool isHidden() const { return hidden_; }
    // Removes or reloads the section's row unless updates are suspended.
    void setHidden(bool hidden);
    void disableTreeViewUpdates() { ++disableTreeViewUpdatesCount_; }
    void enableTreeViewUpdates() { --disableTreeViewUpdatesCount_; }
    qint64 disableTreeViewUpdatesCount() const { return disableTreeViewUpdatesCount_; }
    bool shouldUpdateTreeView() const { return disableTreeViewUpdatesCount_ == 0; }

    QBSectionsController* controller() const { return controller_; }
    // Passed on to every data source of the section.
    void setController(QBSectionsController* controller);

    QList<QBTreeNodesDataSource*> dataSources() const;
    QBTreeNodesDataSource* dataSourceNamed(const QString& name) const;
    QBTreeNodesDataSource* insertDataSource(std::unique_ptr<QBTreeNodesDataSource> dataSource, qsizetype index);
    QBTreeNodesDataSource* addDataSource(std::unique_ptr<QBTreeNodesDataSource> dataSource);
    // The data source leaves the section, detached; nullptr when none has the name.
    std::unique_ptr<QBTreeNodesDataSource> removeDataSourceNamed(const QString& name);

    // Counting the top-level nodes of the visible data sources.
    qsizetype numberOfNodes() const;
    QBTreeNode* nodeAtIndex(qsizetype index) const;
    // Each visible data source's top-level nodes, each followed by its descendants.
    QList<QBTreeNode*> allNodes() const;
    // The position of the data source's first top-level node among the section's.
    qsizetype offsetOfDataSource(const QBTreeNodesDataSource* dataSource) const;

private:
    QString name_;
    QString title_;
    QString comment_;
    bool hidden_ = false;
    std::vector<std::unique_ptr<QBTreeNodesDataSource>> dataSources_;
    mutable QPointer<QWidget> view_;
    std::function<QWidget*()> viewMaker_;
    QString viewIdentifier_ = QStringLiteral("QBSection");
    qint64 disableTreeViewUpdatesCount_ = 0;
    QBSectionsController* controller_ = nullptr;
};
