#pragma once

#include <QAction>
#include <QKeySequence>

#include <functional>

// A menu item whose action is a block, called with the item each time it is triggered.
class QBMenuItem : public QAction {
    Q_OBJECT
public:
    using Block = std::function<void(QBMenuItem* item)>;

    QBMenuItem(const QString& title, Block block, const QKeySequence& keyEquivalent = {}, QObject* parent = nullptr);

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }

private:
    Block block_;
};
