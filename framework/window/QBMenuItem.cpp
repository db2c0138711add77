/*
 * Runs the block held at the moment the action triggers, so a later setBlock applies; an empty
 * block does nothing.
 */
#include "window/QBMenuItem.h"

QBMenuItem::QBMenuItem(const QString& title, Block block, const QKeySequence& keyEquivalent, QObject* parent)
    : QAction(title, parent), block_(std::move(block))
{
    setShortcut(keyEquivalent);
    connect(this, &QAction::triggered, this, [this] {
        if (block_)
            block_(this);
    });
}
