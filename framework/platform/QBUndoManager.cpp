/*
 * Keeps undo and redo steps as stacks of groups of closures. registerUndo adds a closure to the
 * innermost group in open_, and when the outermost group closes it goes onto a stack as one step.
 * undo and redo hand the latest step to runStep, which runs it with a fresh group open, so that
 * what its closures register becomes the opposite step. An automatic group is closed by a call
 * queued through context_, or earlier by undo or redo.
 */
#include "platform/QBUndoManager.h"

#include "platform/QBLogging.h"
#include "platform/QBNotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <iterator>

QBUndoManager::QBUndoManager()
{
    // A document may be opened on a background thread; its undo manager is
    // used on the main thread, whose loop closes the groups.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
        context_.moveToThread(app->thread());
}
QBUndoManager::~QBUndoManager() = default;

void QBUndoManager::Actions::push_back(Action action)
{
    // Only the last block is filled, even if earlier ones have room, which keeps the order. A
    // block never grows past its reserved capacity, so its actions stay where they are: 300
    // actions make blocks of 256 and 44.
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        std::vector<Action> block;
        block.reserve(BlockCapacity);
        blocks_.push_back(std::move(block));
    }
    blocks_.back().push_back(std::move(action));
    ++size_;
}

void QBUndoManager::Actions::append(Actions&& other)
{
    if (other.empty())
        return;
    if (empty()) {
        *this = std::move(other);
        return;
    }
    // Only the block pointers move, into room made first: a failure to make it leaves
    // both lists as they were.
    blocks_.reserve(blocks_.size() + other.blocks_.size());
    std::move(other.blocks_.begin(), other.blocks_.end(), std::back_inserter(blocks_));
    size_ += other.size_;
    // The moved-from blocks are still listed in the other, empty, so they are dropped along with
    // its count.
    other.clear();
}

template <class Predicate>
void QBUndoManager::Actions::eraseIf(Predicate&& predicate)
{
    // The count is rebuilt from what each block still holds after the erasure.
    size_ = 0;
    for (std::vector<Action>& block : blocks_) {
        std::erase_if(block, predicate);
        size_ += block.size();
    }
    std::erase_if(blocks_, [](const std::vector<Action>& block) { return block.empty(); });
}

void QBUndoManager::openGroup(bool automatic)
{
    // Only the outermost group decides this; a group nested inside leaves the flag alone.
    if (open_.empty())
        automaticOpen_ = automatic;
    open_.push_back(Group{});
    // At most one closing call is pending. If undo closes the group early, the pending call stays
    // queued and closes whichever automatic group is open when it arrives, or does nothing.
    if (automatic && !closeScheduled_) {
        closeScheduled_ = true;
        QMetaObject::invokeMethod(&context_, [this] { closeAutomaticGroup(); }, Qt::QueuedConnection);
    }
}

void QBUndoManager::closeAutomaticGroup()
{
    closeScheduled_ = false;
    if (!automaticOpen_ || open_.empty())
        return;
    if (open_.size() > 1) {
        // An explicit group is still open: the event's group waits for it.
        closeScheduled_ = true;
        QMetaObject::invokeMethod(&context_, [this] { closeAutomaticGroup(); }, Qt::QueuedConnection);
        return;
    }
    closeTopGroup();
}

void QBUndoManager::closeTopGroup()
{
    Group group = std::move(open_.back());
    open_.pop_back();
    if (!open_.empty()) {
        // A nested group becomes part of its parent.
        Group& parent = open_.back();
        parent.actions.append(std::move(group.actions));
        if (parent.name.isEmpty())
            parent.name = group.name;
        return;
    }
    automaticOpen_ = false;
    // An empty group leaves no step and posts no notification.
    if (group.actions.empty())
        return;
    targetStack().push_back(std::move(group));
    trim();
    QBNotificationCenter::defaultCenter().post(QBUndoManagerDidCloseUndoGroupNotification, this);
}

void QBUndoManager::beginUndoGrouping()
{
    // While undoing or redoing, the step's own group is open already.
    if (open_.empty() && groupsByEvent_ && !undoing_ && !redoing_)
        openGroup(true);
    // With grouping by event on and nothing open, the first call takes the level from 0 to 2: the
    // event's group and this one.
    openGroup(false);
}

void QBUndoManager::endUndoGrouping()
{
    // The event's own group is not the caller's to close, so with only that one open the call is
    // refused.
    if (open_.empty() || (automaticOpen_ && open_.size() == 1)) {
        qCWarning(lcQBPlatform) << "endUndoGrouping without a matching beginUndoGrouping";
        return;
    }
    closeTopGroup();
}

void QBUndoManager::registerUndo(const void* target, std::function<void()> action)
{
    if (disabled_ > 0 || !action)
        return;
    if (open_.empty()) {
        if (!groupsByEvent_) {
            qCWarning(lcQBPlatform) << "Undo registered outside a group while grouping by event is off";
            return;
        }
        openGroup(true);
    }
    // A new change makes the undone steps obsolete. Closures registered by a running step are its
    // opposite and must leave the other redo steps alone.
    if (!undoing_ && !redoing_)
        redoStack_.clear();
    open_.back().actions.push_back(Action{target, std::move(action)});
}

void QBUndoManager::enableUndoRegistration()
{
    if (disabled_ == 0) {
        qCWarning(lcQBPlatform) << "enableUndoRegistration without a matching disableUndoRegistration";
        return;
    }
    --disabled_;
}

bool QBUndoManager::canUndo() const
{
    if (undoing_ || redoing_)
        return false;
    // The event's group counts although it is not on the stack yet, because undo closes it first.
    return !undoStack_.empty() || (automaticOpen_ && open_.size() == 1 && !open_.front().actions.empty());
}

bool QBUndoManager::canRedo() const
{
    return !undoing_ && !redoing_ && !redoStack_.empty();
}

void QBUndoManager::undo()
{
    if (undoing_ || redoing_) {
        qCWarning(lcQBPlatform) << "undo while an undo or redo runs";
        return;
    }
    // Must come before the test for open groups, so that the current event's changes become the
    // step to undo.
    if (automaticOpen_ && open_.size() == 1)
        closeTopGroup();
    if (!open_.empty()) {
        qCWarning(lcQBPlatform) << "undo refused: an undo group is still open";
        return;
    }
    if (undoStack_.empty())
        return;
    runStep(undoStack_, true);
    QBNotificationCenter::defaultCenter().post(QBUndoManagerDidUndoChangeNotification, this);
}

void QBUndoManager::redo()
{
    if (undoing_ || redoing_) {
        qCWarning(lcQBPlatform) << "redo while an undo or redo runs";
        return;
    }
    if (automaticOpen_ && open_.size() == 1)
        closeTopGroup();
    if (!open_.empty()) {
        qCWarning(lcQBPlatform) << "redo refused: an undo group is still open";
        return;
    }
    if (redoStack_.empty())
        return;
    runStep(redoStack_, false);
    QBNotificationCenter::defaultCenter().post(QBUndoManagerDidRedoChangeNotification, this);
}

// The callers make sure that from is not empty and no group is open. The step leaves its stack
// before its closures run, so changes they make to the stacks cannot touch it; running_ is how the
// removal methods still reach it.
void QBUndoManager::runStep(std::vector<Group>& from, bool asUndo)
{
    Group step = std::move(from.back());
    from.pop_back();
    (asUndo ? undoing_ : redoing_) = true;
    open_.push_back(Group(step.name)); // collects the opposite step
    // The collecting group is not the event's, so a closing call arriving from a nested event loop
    // leaves it open.
    automaticOpen_ = false;
    running_ = &step.actions;
    // If A, B and C were registered, C runs first and the opposite step collects the inverses of
    // C, B and A. Run backwards in turn, that step redoes A, B and C in their first order.
    step.actions.forEachReversed([](Action& action) {
        // Taken out first: the closure may remove its own target's actions.
        std::function<void()> run = std::move(action.run);
        action.target = nullptr;
        if (run)
            run();
    });
    running_ = nullptr;
    Group opposite = std::move(open_.back());
    open_.pop_back();
    (asUndo ? undoing_ : redoing_) = false;
    if (!opposite.actions.empty()) {
        // The step's name wins, so undo and redo show the same one; a name set by a closure lasts
        // only if the step had none.
        opposite.name = step.name.isEmpty() ? opposite.name : step.name;
        (asUndo ? redoStack_ : undoStack_).push_back(std::move(opposite));
        if (!asUndo)
            trim();
    }
}

void QBUndoManager::setActionName(const QString& name)
{
    // The outermost group gives the finished step its name, however deep the nesting is.
    if (!open_.empty())
        open_.front().name = name;
    else if (!targetStack().empty())
        targetStack().back().name = name;
}

QString QBUndoManager::undoActionName() const
{
    if (automaticOpen_ && open_.size() == 1 && !open_.front().actions.empty())
        return open_.front().name;
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString QBUndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

void QBUndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    // Open groups are emptied but stay open, so the pending endUndoGrouping calls still find their
    // match.
    for (Group& group : open_)
        group.actions.clear();
    if (running_)
        running_->forEach([](Action& action) { action.run = nullptr; });
}

void QBUndoManager::removeAllActionsWithTarget(const void* target)
{
    const auto aimsAtTarget = [target](const Action& action) { return action.target == target; };
    for (auto* stack : {&undoStack_, &redoStack_}) {
        for (Group& group : *stack)
            group.actions.eraseIf(aimsAtTarget);
        // A step left without actions would make an undo that changes nothing, so it is dropped.
        // Open groups are kept below even when empty, as their number is the nesting level.
        std::erase_if(*stack, [](const Group& group) { return group.actions.empty(); });
    }
    for (Group& group : open_)
        group.actions.eraseIf(aimsAtTarget);
    if (running_) {
        // Not erased: the running loop walks these blocks.
        running_->forEach([target](Action& action) {
            if (action.target == target) {
                action.run = nullptr;
                action.target = nullptr;
            }
        });
    }
}

void QBUndoManager::setLevelsOfUndo(int levels)
{
    levels_ = std::max(0, levels);
    trim();
}

void QBUndoManager::trim()
{
    // The oldest steps are at the front: with a limit of 3 and 5 steps, the first 2 go.
    if (levels_ > 0 && undoStack_.size() > size_t(levels_))
        undoStack_.erase(undoStack_.begin(), undoStack_.begin() + qsizetype(undoStack_.size() - size_t(levels_)));
    if (levels_ > 0 && redoStack_.size() > size_t(levels_))
        redoStack_.erase(redoStack_.begin(), redoStack_.begin() + qsizetype(redoStack_.size() - size_t(levels_)));
}
