#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <type_traits>
#include <vector>

// Records closures that undo changes, in groups, as the desktop's undo
// manager does:
// - a registration with no group open opens one, which closes when control
//   returns to the event loop (groupsByEvent, on by default), so everything
//   done for one event is one undo step; explicit begin/endUndoGrouping nest
//   inside it;
// - closures registered while undoing form the redo step; while redoing, the
//   undo step; a registration outside both clears the redo steps;
// - registration can be switched off (nested counter);
// - a step runs its closures in the reverse order of registration.
// Each closure names the object it acts on, so that an object going away can
// remove its closures (removeAllActionsWithTarget). Main thread.
//
// Notifications (object: the undo manager) go to the default center after a
// step is undone or redone and when a top-level group closes.
class QBUndoManager {
public:
    QBUndoManager();
    ~QBUndoManager();
    QBUndoManager(const QBUndoManager&) = delete;
    QBUndoManager& operator=(const QBUndoManager&) = delete;

    void registerUndo(const void* target, std::function<void()> action);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return int(open_.size()); }
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool groupsByEvent) { groupsByEvent_ = groupsByEvent; }

    // Closes the group of the current event first; refused (logged) while an
    // explicit group is open or while undoing or redoing.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    // Names the step being recorded (or, with none open, the latest undo step).
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

    // How many undo steps are kept; 0 keeps all.
    int levelsOfUndo() const { return levels_; }
    void setLevelsOfUndo(int levels);

    qsizetype undoCount() const { return qsizetype(undoStack_.size()); }
    qsizetype redoCount() const { return qsizetype(redoStack_.size()); }

private:
    struct Action {
        const void* target;
        std::function<void()> run;
    };
    // In blocks of a fixed capacity: appending never moves the actions held, a nested
    // step joins its parent by moving whole blocks, and an empty list holds no memory,
    // so moving one never allocates or throws.
    class Actions {
    public:
        bool empty() const { return size_ == 0; }
        size_t size() const { return size_; }
        void push_back(Action action);
        // Appends the other's actions after these, in their order, and empties it.
        void append(Actions&& other);
        void clear() noexcept
        {
            blocks_.clear();
            size_ = 0;
        }
        template <class Predicate>
        void eraseIf(Predicate&& predicate);
        template <class Visit>
        void forEach(Visit&& visit)
        {
            for (std::vector<Action>& block : blocks_)
                for (Action& action : block)
                    visit(action);
        }
        // Latest first. The blocks must not change while it runs; actions may be cleared.
        template <class Visit>
        void forEachReversed(Visit&& visit)
        {
            for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block)
                for (auto action = block->rbegin(); action != block->rend(); ++action)
                    visit(*action);
        }

    private:
        static constexpr size_t BlockCapacity = 256;
        std::vector<std::vector<Action>> blocks_;
        size_t size_ = 0;
    };
    struct Group {
        Group() = default;
        explicit Group(QString title)
            : name(std::move(title))
        {
        }
        // Moved, never copied, when the stacks grow.
        Group(Group&&) noexcept = default;
        Group& operator=(Group&&) noexcept = default;
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
        ~Group() = default;

        Actions actions;
        QString name;
    };
    static_assert(std::is_nothrow_move_constructible_v<Actions> && std::is_nothrow_move_assignable_v<Actions>);

    void openGroup(bool automatic);
    void closeTopGroup();
    void closeAutomaticGroup();
    void runStep(std::vector<Group>& from, bool asUndo);
    void trim();
    std::vector<Group>& targetStack() { return undoing_ ? redoStack_ : undoStack_; }

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    std::vector<Group> open_;      // the groups being recorded, outermost first
    bool automaticOpen_ = false;   // open_[0] was opened by a registration and closes with the event
    bool closeScheduled_ = false;
    Actions* running_ = nullptr; // the step being undone or redone
    bool groupsByEvent_ = true;
    bool undoing_ = false;
    bool redoing_ = false;
    int disabled_ = 0;
    int levels_ = 0;
    QObject context_;
};

inline const QString QBUndoManagerDidUndoChangeNotification = QStringLiteral("QBUndoManagerDidUndoChangeNotification");
inline const QString QBUndoManagerDidRedoChangeNotification = QStringLiteral("QBUndoManagerDidRedoChangeNotification");
inline const QString QBUndoManagerDidCloseUndoGroupNotification =
    QStringLiteral("QBUndoManagerDidCloseUndoGroupNotification");
