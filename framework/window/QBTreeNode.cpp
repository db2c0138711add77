#include "window/QBTreeNode.h"

#include "platform/QBClass.h"
#include "window/QBTreeNodesDataSource.h"

QB_DEFINE_RUNTIME_CLASS(QBTreeNode, QBRuntimeObject, [](QBClassBuilder<QBTreeNode>& c) {
    c.property("leaf", &QBTreeNode::isLeaf, &QBTreeNode::setLeaf);
    c.property("expanded", &QBTreeNode::isExpanded, &QBTreeNode::setExpanded);
    c.property("selected", &QBTreeNode::isSelected, &QBTreeNode::setSelected);
    c.property("representedObject", &QBTreeNode::representedObject);
    c.property("ID", &QBTreeNode::ID);
    c.property("viewIdentifier", &QBTreeNode::viewIdentifier);
    c.property("fullID", &QBTreeNode::fullID);
})

QBTreeNode::QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& ID, QWidget* view)
    : leaf_(leaf)
    , representedObject_(representedObject)
    , ID_(ID)
    , view_(view)
{
}

QBTreeNode::QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& ID,
                       const QString& viewIdentifier)
    : leaf_(leaf)
    , representedObject_(representedObject)
    , ID_(ID)
    , viewIdentifier_(viewIdentifier)
{
}

QBTreeNode::~QBTreeNode()
{
    for (QBTreeNode* child : std::as_const(nodes_)) {
        if (child->parentNode_ == this)
            child->parentNode_ = nullptr;
        child->previousNode_ = nullptr;
        child->nextNode_ = nullptr;
    }
}

void QBTreeNode::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    invalidateDataSourceRows();
}

void QBTreeNode::invalidateDataSourceRows()
{
    if (parentDataSource_)
        parentDataSource_->invalidateRows();
}

void QBTreeNode::insertNodes(const QList<QBTreeNode*>& nodes, const QList<qint64>& indexes)
{
    const qsizetype count = std::min(nodes.size(), indexes.size());
    for (qsizetype i = 0; i < count; ++i) {
        QBTreeNode* node = nodes[i];
        nodes_.insert(std::clamp<qsizetype>(indexes[i], 0, nodes_.size()), node);
        node->parentNode_ = this;
    }
    invalidateDataSourceRows();
}

void QBTreeNode::removeNodesAtIndexes(const QList<qint64>& indexes)
{
    for (qsizetype i = indexes.size() - 1; i >= 0; --i) {
        const qint64 index = indexes[i];
        if (index < 0 || index >= nodes_.size())
            continue;
        nodes_[index]->parentNode_ = nullptr;
        nodes_.removeAt(index);
    }
    invalidateDataSourceRows();
}

QList<QBTreeNode*> QBTreeNode::allParentNodes() const
{
    QList<QBTreeNode*> parents;
    for (QBTreeNode* parent = parentNode_; parent && !parents.contains(parent); parent = parent->parentNode_)
        parents.append(parent);
    return parents;
}

QList<QBTreeNode*> QBTreeNode::descendantNodes() const
{
    QList<QBTreeNode*> descendants;
    if (leaf_)
        return descendants;
    for (QBTreeNode* child : nodes_) {
        descendants.append(child);
        descendants += child->descendantNodes();
    }
    return descendants;
}

QList<QBTreeNode*> QBTreeNode::visibleDescendantNodes() const
{
    QList<QBTreeNode*> descendants;
    appendVisibleDescendantNodes(descendants);
    return descendants;
}

void QBTreeNode::appendVisibleDescendantNodes(QList<QBTreeNode*>& out) const
{
    if (leaf_ || !expanded_)
        return;
    for (QBTreeNode* child : nodes_) {
        out.append(child);
        child->appendVisibleDescendantNodes(out);
    }
}

QString QBTreeNode::fullID() const
{
    const QString name = parentDataSource_ ? parentDataSource_->name() : QString();
    return QStringLiteral("%1.%2").arg(name, ID_);
}

std::pair<QString, QString> QBTreeNode::splitFullID(const QString& fullID)
{
    const qsizetype stop = fullID.indexOf(u'.');
    if (stop < 0)
        return {};
    return {fullID.left(stop), fullID.mid(stop + 1)};
}

qsizetype QBTreeNode::indexInParent() const
{
    const QList<QBTreeNode*>* siblings = parentNode_ ? &parentNode_->nodes_
                                        : parentDataSource_ ? &parentDataSource_->nodes()
                                                            : nullptr;
    if (!siblings)
        return -1;
    if (indexHint_ >= 0 && indexHint_ < siblings->size() && siblings->at(indexHint_) == this)
        return indexHint_;
    // Moves shift neighbours by one: look there first.
    for (const qsizetype near : {indexHint_ - 1, indexHint_ + 1})
        if (near >= 0 && near < siblings->size() && siblings->at(near) == this)
            return indexHint_ = near;
    // The list changed further: one pass gives every sibling its place, so asking each of
    // them in turn (a view walking its rows) stays linear instead of one search apiece.
    indexHint_ = -1;
    for (qsizetype i = 0; i < siblings->size(); ++i)
        siblings->at(i)->indexHint_ = i;
    return indexHint_;
}
