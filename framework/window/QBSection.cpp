/*
 * Keeps an ordered list of owned data sources and presents the visible ones to the controller as
 * one continuous run of rows. Counting, node lookup and offsets skip hidden data sources in the
 * same way, so a row number means the same node in each of them. A data source in the list points
 * back to this section and its controller, and loses both pointers when it leaves.
 */
#include "window/QBSection.h"

#include "window/QBSectionsController.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

QBSection::QBSection(const QString& name, const QString& title) : name_(name), title_(title) {}

QBSection::~QBSection()
{
    for (auto& dataSource : dataSources_) {
        dataSource->setSection(nullptr);
        dataSource->setController(nullptr);
    }
}

// Hiding is announced while the section still has its row, showing only after the flag has
// changed, because the controller works out rows from it. With updates suspended, only the
// controller's cached list is dropped.
void QBSection::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    if (hidden && shouldUpdateTreeView() && controller_)
        controller_->sectionWillHide(this);
    hidden_ = hidden;
    if (controller_)
        controller_->invalidateVisibleSections();
    if (!hidden && shouldUpdateTreeView() && controller_)
        controller_->sectionDidShow(this);
}

void QBSection::setController(QBSectionsController* controller)
{
    if (controller_ == controller)
        return;
    controller_ = controller;
    for (auto& dataSource : dataSources_)
        dataSource->setController(controller);
}

QList<QBTreeNodesDataSource*> QBSection::dataSources() const
{
    QList<QBTreeNodesDataSource*> list;
    list.reserve(qsizetype(dataSources_.size()));
    for (const auto& dataSource : dataSources_)
        list.append(dataSource.get());
    return list;
}

QBTreeNodesDataSource* QBSection::dataSourceNamed(const QString& name) const
{
    for (const auto& dataSource : dataSources_)
        if (dataSource->name() == name)
            return dataSource.get();
    return nullptr;
}

QBTreeNodesDataSource* QBSection::insertDataSource(std::unique_ptr<QBTreeNodesDataSource> dataSource, qsizetype index)
{
    QBTreeNodesDataSource* inserted = dataSource.get();
    // An index out of range is moved to the nearer end.
    index = std::clamp<qsizetype>(index, 0, qsizetype(dataSources_.size()));
    dataSources_.insert(dataSources_.begin() + index, std::move(dataSource));
    inserted->setSection(this);
    inserted->setController(controller_);
    return inserted;
}

QBTreeNodesDataSource* QBSection::addDataSource(std::unique_ptr<QBTreeNodesDataSource> dataSource)
{
    return insertDataSource(std::move(dataSource), qsizetype(dataSources_.size()));
}

std::unique_ptr<QBTreeNodesDataSource> QBSection::removeDataSourceNamed(const QString& name)
{
    for (auto it = dataSources_.begin(); it != dataSources_.end(); ++it) {
        if ((*it)->name() != name)
            continue;
        // Moved out before the erase, which would otherwise destroy it along with its slot.
        std::unique_ptr<QBTreeNodesDataSource> dataSource = std::move(*it);
        dataSources_.erase(it);
        dataSource->setSection(nullptr);
        dataSource->setController(nullptr);
        return dataSource;
    }
    return nullptr;
}

qsizetype QBSection::numberOfNodes() const
{
    qsizetype count = 0;
    for (const auto& dataSource : dataSources_)
        if (!dataSource->isHidden())
            count += dataSource->nodes().size();
    return count;
}

QBTreeNode* QBSection::nodeAtIndex(qsizetype index) const
{
    if (index < 0)
        return nullptr;
    // With visible data sources of 3 and 2 nodes, index 4 passes the first, becomes 1 and gives
    // the second one's node 1; index 5 runs off the end and gives null.
    for (const auto& dataSource : dataSources_) {
        if (dataSource->isHidden())
            continue;
        const qsizetype count = dataSource->nodes().size();
        if (index < count)
            return dataSource->nodes().at(index);
        index -= count;
    }
    return nullptr;
}

QList<QBTreeNode*> QBSection::allNodes() const
{
    QList<QBTreeNode*> all;
    for (const auto& dataSource : dataSources_) {
        if (dataSource->isHidden())
            continue;
        for (QBTreeNode* node : dataSource->nodes()) {
            all.append(node);
            all += node->descendantNodes();
        }
    }
    return all;
}

// A hidden data source gives the place where its nodes would start. One that isn't in the section
// gives the count of all visible nodes.
qsizetype QBSection::offsetOfDataSource(const QBTreeNodesDataSource* dataSource) const
{
    qsizetype offset = 0;
    for (const auto& candidate : dataSources_) {
        if (candidate.get() == dataSource)
            break;
        if (!candidate->isHidden())
            offset += candidate->nodes().size();
    }
    return offset;
}
