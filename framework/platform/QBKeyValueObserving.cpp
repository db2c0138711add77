#include "platform/QBKeyValueObserving.h"

#include "platform/QBClass.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBLogging.h"
#include "platform/QBRuntimeObject.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// How it fits together. A token owns a tree of Bindings: one per key path (or
// per list of plain keys) on one object, with sub-bindings for the rest of a
// path on the next object and for dependent key paths that go through another
// object. An observed object owns one QBObservationState: a list of entries in
// registration order, one per key a binding listens to on it. A binding's own
// key and the plain keys it depends on (recursively) are entries of that binding,
// contiguous in the list, so a row observing a dozen keys with their dependents
// costs one binding and a few dozen small entries. A binding removed while a
// dispatch runs only has its entries marked dead, and the list is compacted in
// batches; bindings dropped during a dispatch are parked until the outermost
// dispatch returns. So a callback may remove any observation, including its
// own, or destroy the object it observes, and releasing many observers of one
// object stays linear.
//
// A QBObservationSet serves many objects with one plan per class: the keys its
// paths and their plain dependents name, made once. A member's list holds one
// entry pointing at the set and the plan; a dispatch runs the plan's keys at
// that entry's place. A class whose paths reach other objects gives each member
// a Binding of its own instead. A set dropped during a dispatch is parked too.

namespace {

thread_local int tDispatchDepth = 0;
thread_local std::vector<std::unique_ptr<QBObservation::Binding>>* tParked = nullptr;
thread_local std::vector<std::unique_ptr<QBObservationSet::Members>>* tParkedSets = nullptr;

constexpr int maximumDependencyDepth = 16;

// A key path that names one key of the object itself.
bool isPlainKey(const QString& path)
{
    return !path.isEmpty() && !path.contains(QLatin1Char('.')) && path != QLatin1String("self");
}

QString withoutSelfSteps(QString path)
{
    // "self" steps stay on the same object; a bare "self" is never observed.
    while (path == QLatin1String("self") || path.startsWith(QLatin1String("self.")))
        path = path.mid(5);
    return path;
}

} // namespace

struct QBObservation::Binding {
    enum class Role : quint8 { Root, Next, Dependent, Destruction };

    QBRuntimeObject* object = nullptr;
    Binding* parent = nullptr;
    QBObservationState* state = nullptr; // where its entries are; null once removed or the object died
    std::unique_ptr<Binding> next;
    // Dependent key paths through another object, and the paths of a list that
    // are not plain keys.
    std::vector<std::unique_ptr<Binding>> children;
    QBObserverCallback callback; // Root: the observer; Destruction: the destruction callback
    QStringList paths;           // Root: the key paths as registered
    QString key;
    QString rest; // the path after key; empty at the last key
    quint32 slot = 0;
    quint32 slotCount = 0;
    quint16 pathIndex = 0; // the registered path of the root it serves
    Role role = Role::Root;
    quint8 depth = 0;
    bool inactive = false;

    ~Binding() { deactivate(); }

    static std::unique_ptr<Binding> make(QBRuntimeObject* object, QString path, Binding* parent, Role role,
                                         int depth, quint16 pathIndex);
    static std::unique_ptr<Binding> makeForKeyPaths(QBRuntimeObject* object, const QStringList& paths);
    void changed(const QBKeyValueChange& change, bool direct, quint16 index);
    void forward(const QBKeyValueChange& change, quint16 index);
    void bindNext();
    void deactivate();
    void objectGone();
    bool isRegistered() const;
};

namespace {

// One key a set's member listens to: its own or one its paths depend on.
struct PlannedKey {
    const QChar* key; // lives in the set's paths or in the class table
    quint32 keySize;
    quint16 pathIndex;
    bool dependent;
};

} // namespace

struct QBObservationSet::Members {
    struct Plan {
        std::vector<PlannedKey> keys; // in the order one binding's entries would have
        bool throughOthers = false;   // some path or dependent reaches another object
    };

    QStringList paths;
    QBObserverCallback callback;
    std::unordered_map<const QBClass*, std::unique_ptr<Plan>> plans;
    const QBClass* lastClass = nullptr;
    const Plan* lastPlan = nullptr;
    // The C++ class of the last object planned for: its objects all answer lastClass, so
    // that a list's rows find their plan without asking for their class.
    const std::type_info* lastType = nullptr;
    // Registered through a plan; each member's entry holds its place here.
    std::vector<QBRuntimeObject*> shared;
    // With a binding of their own.
    std::unordered_map<QBRuntimeObject*, std::unique_ptr<QBObservation::Binding>> bound;

    const Plan& planFor(const QBClass& cls);
    const Plan& planFor(const QBRuntimeObject& object)
    {
        const std::type_info* type = &typeid(object);
        if (type != lastType || !lastPlan) {
            planFor(object.objectClass());
            lastType = type;
        }
        Q_ASSERT(lastClass == &object.objectClass());
        return *lastPlan;
    }
    bool add(QBRuntimeObject* object);
    void remove(QBRuntimeObject* object);
    void clear();
    // Drops the member at that place; the last member takes it.
    void removeSharedAt(size_t place);
};

class QBObservationState {
public:
    using Binding = QBObservation::Binding;
    using Members = QBObservationSet::Members;

    enum SlotFlag : quint8 { Dead = 1, First = 2, Dependent = 4, Destruction = 8, Member = 16 };

    struct Slot {
        union {
            Binding* binding;
            Members* members; // a Member entry
        };
        union {
            const QChar* key; // lives in the binding or in the object's class table
            const Members::Plan* plan; // a Member entry
        };
        quint32 keySize;
        quint16 pathIndex;
        quint8 flags;
    };

    // The entries of one object. Most observed objects are a list's rows, each one entry
    // of one set beside at most one other (a weak pointer's, another list's): up to two
    // entries live in the state itself, so a row costs one allocation.
    class SlotList {
    public:
        static constexpr size_t inlineCapacity = 2;

        SlotList() = default;
        SlotList(const SlotList&) = delete;
        SlotList& operator=(const SlotList&) = delete;
        ~SlotList()
        {
            if (!isInline())
                delete[] heap_;
        }

        size_t size() const { return size_; }
        size_t capacity() const { return capacity_; }
        Slot& operator[](size_t i) { return data()[i]; }
        Slot* begin() { return data(); }
        Slot* end() { return data() + size_; }
        void reserve(size_t wanted)
        {
            if (wanted <= capacity_)
                return;
            Slot* grown = new Slot[wanted];
            std::copy(data(), data() + size_, grown);
            if (!isInline())
                delete[] heap_;
            heap_ = grown;
            capacity_ = quint32(wanted);
        }
        // Appends, growing by doubling.
        void append(const Slot* first, const Slot* last)
        {
            const size_t needed = size_ + size_t(last - first);
            if (needed > capacity_)
                reserve(std::max<size_t>(needed, size_t(capacity_) * 2));
            std::copy(first, last, data() + size_);
            size_ = quint32(needed);
        }
        // A new last entry for the caller to fill in place: a slot built aside and copied
        // in is written in pieces and read back whole, which stalls on every row of a list.
        Slot& appendUnset()
        {
            if (size_ == capacity_)
                reserve(size_t(capacity_) * 2);
            return data()[size_++];
        }
        void shrink(size_t count) { size_ = quint32(std::min<size_t>(count, size_)); }

    private:
        // The capacity only grows, so a list once on the heap stays there.
        bool isInline() const { return capacity_ == inlineCapacity; }
        Slot* data() { return isInline() ? inline_ : heap_; }

        union {
            Slot inline_[inlineCapacity];
            Slot* heap_;
        };
        quint32 size_ = 0;
        quint32 capacity_ = inlineCapacity;
    };

    explicit QBObservationState(QBRuntimeObject* object) : object_(object) {}

    // From StatePool below: a shown list makes and drops one state per row.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* storage, std::size_t bytes);

    // Registers the entries of one binding; they stay together.
    static void add(QBRuntimeObject* object, Binding* binding, const std::vector<Slot>& entries)
    {
        if (entries.empty())
            return;
        if (!object->observation_)
            object->observation_ = new QBObservationState(object);
        QBObservationState* state = object->observation_;
        binding->state = state;
        binding->slot = quint32(state->slots_.size());
        binding->slotCount = quint32(entries.size());
        SlotList& list = state->slots_;
        list.append(entries.data(), entries.data() + entries.size());
        list[binding->slot].flags |= First;
    }

    // The live entry of a set's member, none when it is not one; an entry's keySize
    // holds the member's place in the set.
    static Slot* memberSlot(const QBRuntimeObject* object, const Members* members)
    {
        QBObservationState* state = object->observation_;
        if (!state)
            return nullptr;
        for (Slot& slot : state->slots_)
            if ((slot.flags & (Member | Dead)) == Member && slot.members == members)
                return &slot;
        return nullptr;
    }

    // One entry for a set's member, after the object's other entries.
    static void addMember(QBRuntimeObject* object, Members* members, const Members::Plan* plan, size_t place)
    {
        if (!object->observation_)
            object->observation_ = new QBObservationState(object);
        object->observation_->dropDeadTail();
        Slot& slot = object->observation_->slots_.appendUnset();
        slot.members = members;
        slot.plan = plan;
        slot.keySize = quint32(place);
        slot.pathIndex = 0;
        slot.flags = First | Member;
    }

    static void removeMember(QBRuntimeObject* object, const Members* members)
    {
        if (Slot* slot = memberSlot(object, members))
            removeMemberSlot(object, *slot);
    }

    // Ends the member's live entry, as memberSlot found it.
    static void removeMemberSlot(QBRuntimeObject* object, Slot& slot)
    {
        QBObservationState* state = object->observation_;
        slot.flags |= Dead;
        ++state->dead_;
        if (state->dispatching_ == 0)
            state->tidy();
    }

    static void remove(Binding* binding)
    {
        QBObservationState* state = binding->state;
        if (!state)
            return;
        binding->state = nullptr;
        for (quint32 i = 0; i < binding->slotCount; ++i)
            state->slots_[binding->slot + i].flags |= Dead;
        state->dead_ += binding->slotCount;
        if (state->dispatching_ == 0)
            state->tidy();
    }

    static void dispatch(QBRuntimeObject* object, QAnyStringView key, const QBKeyValueChange& change)
    {
        QBObservationState* state = object->observation_;
        ++state->dispatching_;
        ++tDispatchDepth;
        // Observers added by a callback hear the next change, not this one.
        const size_t count = state->slots_.size();
        for (size_t i = 0; i < count && !state->gone_; ++i) {
            const Slot slot = state->slots_[i];
            if (slot.flags & (Dead | Destruction))
                continue;
            if (slot.flags & Member) {
                state->dispatchToMember(i, key, change);
                continue;
            }
            if (!QAnyStringView::equal(QStringView(slot.key, qsizetype(slot.keySize)), key))
                continue;
            if (slot.flags & Dependent)
                slot.binding->changed({}, false, slot.pathIndex);
            else
                slot.binding->changed(change, true, slot.pathIndex);
        }
        --tDispatchDepth;
        if (--state->dispatching_ == 0) {
            if (state->gone_)
                delete state;
            else
                state->tidy();
        }
        if (tDispatchDepth == 0)
            releaseParked();
    }

    static void objectDestroyed(QBRuntimeObject* object)
    {
        QBObservationState* state = object->observation_;
        object->observation_ = nullptr;
        state->gone_ = 1;
        std::vector<Binding*> living;
        for (const Slot& slot : state->slots_) {
            if ((slot.flags & (Dead | First)) != First)
                continue;
            if (slot.flags & Member) {
                slot.members->removeSharedAt(slot.keySize);
                continue;
            }
            slot.binding->state = nullptr;
            living.push_back(slot.binding);
        }
        if (state->dispatching_ == 0)
            delete state;
        // Bindings dropped by these calls are parked, so every pointer stays valid.
        ++tDispatchDepth;
        for (Binding* binding : living)
            binding->objectGone();
        if (--tDispatchDepth == 0)
            releaseParked();
    }

    static void park(std::unique_ptr<Binding> binding)
    {
        if (!binding || tDispatchDepth == 0)
            return; // destroyed here
        if (!tParked)
            tParked = new std::vector<std::unique_ptr<Binding>>();
        tParked->push_back(std::move(binding));
    }

    static void park(std::unique_ptr<Members> members)
    {
        if (!members || tDispatchDepth == 0)
            return;
        if (!tParkedSets)
            tParkedSets = new std::vector<std::unique_ptr<Members>>();
        tParkedSets->push_back(std::move(members));
    }

private:
    // The plan's keys at entry i; stops once a callback removed the member or
    // destroyed the object (the set itself stays parked until the dispatch ends).
    void dispatchToMember(size_t i, QAnyStringView key, const QBKeyValueChange& change)
    {
        const Slot slot = slots_[i];
        for (const PlannedKey& planned : slot.plan->keys) {
            if (!QAnyStringView::equal(QStringView(planned.key, qsizetype(planned.keySize)), key))
                continue;
            const QBKeyValueChange none;
            slot.members->callback(object_, slot.members->paths.at(planned.pathIndex),
                                   planned.dependent ? none : change);
            if (gone_ || (slots_[i].flags & Dead))
                return;
        }
    }

    // Drops the dead entries after the last live one, outside a dispatch (which walks the
    // list by place): the order of the live ones stays, and a row shown again, whose
    // last entry died when it was hidden, takes that entry's room instead of growing.
    void dropDeadTail()
    {
        if (dead_ == 0 || dispatching_ != 0)
            return;
        size_t size = slots_.size();
        while (size > 0 && (slots_[size - 1].flags & Dead)) {
            --size;
            --dead_;
        }
        slots_.shrink(size);
    }

    // Compacts once half the list is dead; frees the state with the last binding.
    void tidy()
    {
        if (size_t(dead_) == slots_.size()) {
            object_->observation_ = nullptr;
            delete this;
            return;
        }
        if (size_t(dead_) * 2 <= slots_.size())
            return;
        size_t kept = 0;
        for (const Slot& slot : slots_) {
            if (slot.flags & Dead)
                continue;
            if ((slot.flags & (First | Member)) == First)
                slot.binding->slot = quint32(kept);
            slots_[kept++] = slot;
        }
        slots_.shrink(kept);
        dead_ = 0;
    }

    static void releaseParked()
    {
        while ((tParked && !tParked->empty()) || (tParkedSets && !tParkedSets->empty())) {
            std::vector<std::unique_ptr<Binding>> batch;
            std::vector<std::unique_ptr<Members>> sets;
            if (tParked)
                batch.swap(*tParked);
            if (tParkedSets)
                sets.swap(*tParkedSets);
            batch.clear();
            sets.clear();
        }
    }

    QBRuntimeObject* object_;
    SlotList slots_;
    // Packed, so that a state with its two entries takes no more than a malloc chunk of 80 bytes.
    quint32 dead_ : 31 = 0;
    quint32 gone_ : 1 = 0;
    int dispatching_ = 0;
};

static_assert(sizeof(QBObservationState) <= 72);

namespace {

// Slots for states, carved from aligned blocks of 16 KB and threaded on each block's
// free list: a row's state costs its own size and no trip through malloc, which a
// million small allocations made and freed in turn slow down the most. Locked, since
// an observed object may die on another thread; a spin lock, as it is held for a few
// instructions and another thread seldom wants it (observation is the main thread's).
// A block goes back to the system with its last slot, except one kept empty, so that
// observing and dropping one object in turn does not make and free a block each time.
// Builds with AddressSanitizer take the global allocator, so that it sees every state.
class StatePool {
public:
    static StatePool& instance()
    {
        static StatePool* const pool = new StatePool(); // never destroyed: objects may die after static destructors
        return *pool;
    }

    void* allocate()
    {
        const std::lock_guard<SpinLock> lock(lock_);
        Block* block = available_ ? available_ : takeBlock();
        void* slot = block->free;
        if (slot)
            block->free = *static_cast<void**>(slot);
        else
            slot = reinterpret_cast<char*>(block) + firstSlotOffset + size_t(block->carved++) * slotBytes;
        if (++block->used == slotsPerBlock)
            unlink(block); // full: nothing more to hand out
        return slot;
    }

    void deallocate(void* slot)
    {
        const std::lock_guard<SpinLock> lock(lock_);
        Block* block = reinterpret_cast<Block*>(quintptr(slot) & ~quintptr(blockBytes - 1));
        const bool wasFull = block->used == slotsPerBlock;
        *static_cast<void**>(slot) = block->free;
        block->free = slot;
        --block->used;
        if (wasFull)
            link(block);
        if (block->used == 0)
            giveBack(block);
    }

    static constexpr size_t blockBytes = 16 * 1024;

private:
    struct Block {
        Block* previous;
        Block* next;
        void* free; // slots given back, each holding the next
        quint32 used;
        quint32 carved; // slots handed out at least once, from the block's start
    };
    static constexpr size_t slotBytes = (sizeof(QBObservationState) + 7) / 8 * 8;
    static constexpr size_t firstSlotOffset = (sizeof(Block) + alignof(QBObservationState) - 1)
                                              / alignof(QBObservationState) * alignof(QBObservationState);
    static constexpr quint32 slotsPerBlock = quint32((blockBytes - firstSlotOffset) / slotBytes);
    static_assert(slotBytes >= sizeof(void*) && slotsPerBlock > 1);

    Block* takeBlock()
    {
        Block* block = std::exchange(spare_, nullptr);
        if (!block) {
            block = static_cast<Block*>(std::aligned_alloc(blockBytes, blockBytes));
            if (!block)
                throw std::bad_alloc();
        }
        *block = Block{};
        link(block);
        return block;
    }

    void giveBack(Block* block)
    {
        unlink(block);
        if (!spare_)
            spare_ = block;
        else
            std::free(block);
    }

    void link(Block* block)
    {
        block->previous = nullptr;
        block->next = available_;
        if (available_)
            available_->previous = block;
        available_ = block;
    }

    void unlink(Block* block)
    {
        if (block->previous)
            block->previous->next = block->next;
        else
            available_ = block->next;
        if (block->next)
            block->next->previous = block->previous;
        block->previous = block->next = nullptr;
    }

    class SpinLock {
    public:
        void lock()
        {
            while (locked_.test_and_set(std::memory_order_acquire))
                std::this_thread::yield();
        }
        void unlock() { locked_.clear(std::memory_order_release); }

    private:
        std::atomic_flag locked_ = ATOMIC_FLAG_INIT;
    };

    SpinLock lock_;
    Block* available_ = nullptr; // blocks with a slot to hand out
    Block* spare_ = nullptr;     // an empty block kept back
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool statesFromPool = false;
#else
constexpr bool statesFromPool = true;
#endif

} // namespace

void* QBObservationState::operator new(std::size_t bytes)
{
    if (!statesFromPool || bytes != sizeof(QBObservationState))
        return ::operator new(bytes);
    return StatePool::instance().allocate();
}

void QBObservationState::operator delete(void* storage, std::size_t bytes)
{
    if (!storage)
        return;
    if (!statesFromPool || bytes != sizeof(QBObservationState))
        ::operator delete(storage);
    else
        StatePool::instance().deallocate(storage);
}

namespace {

using Slot = QBObservationState::Slot;

struct DeferredPath {
    QString path;
    int depth;
    quint16 pathIndex;
};

// Slots of one binding under construction: its keys and the plain keys they
// depend on; the dependent paths through other objects wait in deferred.
struct SlotCollector {
    QBObservation::Binding* binding;
    std::vector<Slot> entries;
    std::vector<DeferredPath> deferred;

    void addKey(const QString& key, quint16 pathIndex, quint8 flags)
    {
        entries.push_back(Slot{binding, key.constData(), quint32(key.size()), pathIndex, flags});
    }

    // The keys that key depends on, at the given nesting depth.
    void addDependents(const QBClass& cls, const QString& key, quint16 pathIndex, int depth)
    {
        for (const QString& affecting : cls.keyPathsForValuesAffecting(key)) {
            if (depth > maximumDependencyDepth) {
                qCWarning(lcQBPlatform) << "Dependent keys nest too deeply (a cycle?) at" << affecting << "of"
                                        << cls.name();
                continue;
            }
            if (isPlainKey(affecting)) {
                addKey(affecting, pathIndex, QBObservationState::Dependent);
                addDependents(cls, affecting, pathIndex, depth + 1);
            } else {
                deferred.push_back({affecting, depth, pathIndex});
            }
        }
    }

    void finish()
    {
        QBObservation::Binding* self = binding;
        QBObservationState::add(self->object, self, entries);
        for (DeferredPath& path : deferred) {
            const auto role = path.depth == 0 ? QBObservation::Binding::Role::Next
                                              : QBObservation::Binding::Role::Dependent;
            if (auto child = QBObservation::Binding::make(self->object, std::move(path.path), self, role,
                                                          path.depth, path.pathIndex))
                self->children.push_back(std::move(child));
        }
    }
};

} // namespace

std::unique_ptr<QBObservation::Binding> QBObservation::Binding::make(QBRuntimeObject* object, QString path,
                                                                     Binding* parent, Role role, int depth,
                                                                     quint16 pathIndex)
{
    path = withoutSelfSteps(std::move(path));
    if (!object || path.isEmpty())
        return nullptr;
    if (depth > maximumDependencyDepth) {
        qCWarning(lcQBPlatform) << "Dependent keys nest too deeply (a cycle?) at" << path << "of"
                                << object->objectClass().name();
        return nullptr;
    }
    auto binding = std::make_unique<Binding>();
    Binding* self = binding.get();
    self->role = role;
    self->object = object;
    self->parent = parent;
    self->depth = quint8(depth);
    self->pathIndex = pathIndex;
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        self->key = std::move(path);
    } else {
        self->key = path.left(dot);
        self->rest = path.mid(dot + 1);
    }
    SlotCollector collector{self, {}, {}};
    collector.addKey(self->key, pathIndex, 0);
    collector.addDependents(object->objectClass(), self->key, pathIndex, depth + 1);
    collector.finish();
    if (!self->rest.isEmpty())
        self->bindNext();
    return binding;
}

std::unique_ptr<QBObservation::Binding> QBObservation::Binding::makeForKeyPaths(QBRuntimeObject* object,
                                                                                const QStringList& paths)
{
    if (!object || paths.isEmpty())
        return nullptr;
    auto binding = std::make_unique<Binding>();
    Binding* self = binding.get();
    self->object = object;
    self->paths = paths;
    SlotCollector collector{self, {}, {}};
    collector.entries.reserve(size_t(paths.size()) * 2);
    const QBClass& cls = object->objectClass();
    for (qsizetype i = 0; i < self->paths.size() && i <= std::numeric_limits<quint16>::max(); ++i) {
        const QString& path = self->paths.at(i);
        if (isPlainKey(path)) {
            collector.addKey(path, quint16(i), 0);
            collector.addDependents(cls, path, quint16(i), 1);
        } else if (!path.isEmpty()) {
            collector.deferred.push_back({path, 0, quint16(i)});
        }
    }
    collector.finish();
    if (!self->isRegistered())
        return nullptr;
    return binding;
}

void QBObservation::Binding::changed(const QBKeyValueChange& change, bool direct, quint16 index)
{
    if (inactive)
        return;
    if (!rest.isEmpty()) {
        bindNext();
        forward(QBKeyValueChange{}, index);
    } else {
        forward(direct ? change : QBKeyValueChange{}, index);
    }
    // Nothing after forward: the callback may have removed this binding.
}

void QBObservation::Binding::forward(const QBKeyValueChange& change, quint16 index)
{
    switch (role) {
    case Role::Root:
        if (callback)
            callback(object, paths.at(index), change);
        break;
    case Role::Next:
        // The end of the path changed: the parent passes it on as it is.
        if (!parent->inactive)
            parent->forward(change, pathIndex);
        break;
    case Role::Dependent:
        parent->changed({}, false, pathIndex);
        break;
    case Role::Destruction:
        break;
    }
}

void QBObservation::Binding::bindNext()
{
    if (next) {
        next->deactivate(); // the old rest of the path hears nothing more
        QBObservationState::park(std::move(next));
        next.reset();
    }
    if (!state)
        return; // the object is gone
    next = make(qbUnwrap(object->valueForKey(key)), rest, this, Role::Next, depth, pathIndex);
}

void QBObservation::Binding::deactivate()
{
    if (inactive)
        return;
    inactive = true;
    QBObservationState::remove(this);
    for (auto& child : children)
        child->deactivate();
    if (next)
        next->deactivate();
}

void QBObservation::Binding::objectGone()
{
    if (role == Role::Destruction) {
        inactive = true;
        if (callback)
            callback(nullptr, QString(), QBKeyValueChange{});
        return;
    }
    deactivate();
}

bool QBObservation::Binding::isRegistered() const
{
    if (state)
        return true;
    // A list of key paths none of which is a plain key registers through its children.
    return std::any_of(children.cbegin(), children.cend(),
                       [](const std::unique_ptr<Binding>& child) { return child->role == Role::Next && child->isRegistered(); });
}

QBObservation::QBObservation() noexcept = default;
QBObservation::QBObservation(std::unique_ptr<Binding> binding) : binding_(std::move(binding)) {}
QBObservation::QBObservation(QBObservation&& other) noexcept = default;

QBObservation& QBObservation::operator=(QBObservation&& other) noexcept
{
    if (this != &other) {
        reset();
        binding_ = std::move(other.binding_);
    }
    return *this;
}

QBObservation::~QBObservation()
{
    reset();
}

void QBObservation::reset()
{
    if (!binding_)
        return;
    binding_->deactivate();
    QBObservationState::park(std::move(binding_));
    binding_.reset();
}

bool QBObservation::isActive() const
{
    return binding_ && !binding_->inactive && binding_->isRegistered();
}

QBRuntimeObject::~QBRuntimeObject()
{
    if (observation_)
        QBObservationState::objectDestroyed(this);
}

namespace {

// Only observed objects come here, so a debug build can afford the look-up.
void checkAnnouncedKey(const QBRuntimeObject* object, QAnyStringView key)
{
#ifdef QT_NO_DEBUG
    Q_UNUSED(object);
    Q_UNUSED(key);
#else
    QBKeyDeclarations::report(QBKeyDeclarations::faultOfKey(*object, key.toString()));
#endif
}

} // namespace

void QBRuntimeObject::notifyObservers(QAnyStringView key)
{
    checkAnnouncedKey(this, key);
    QBObservationState::dispatch(this, key, QBKeyValueChange());
}

void QBRuntimeObject::notifyObservers(QAnyStringView key, const QBKeyValueChange& change)
{
    checkAnnouncedKey(this, key);
    QBObservationState::dispatch(this, key, change);
}

QBObservation QBRuntimeObject::observe(const QString& keyPath, QBObserverCallback callback)
{
    auto binding = QBObservation::Binding::make(this, keyPath, nullptr, QBObservation::Binding::Role::Root, 0, 0);
    if (binding) {
        binding->callback = std::move(callback);
        binding->paths = QStringList{keyPath};
    }
    return QBObservation(std::move(binding));
}

QBObservation QBRuntimeObject::observeKeyPaths(const QStringList& keyPaths, QBObserverCallback callback)
{
    auto binding = QBObservation::Binding::makeForKeyPaths(this, keyPaths);
    if (binding)
        binding->callback = std::move(callback);
    return QBObservation(std::move(binding));
}

QBObservation QBRuntimeObject::observeDestruction(std::function<void()> callback)
{
    auto binding = std::make_unique<QBObservation::Binding>();
    binding->role = QBObservation::Binding::Role::Destruction;
    binding->object = this;
    if (callback)
        binding->callback = [destroyed = std::move(callback)](QBRuntimeObject*, const QString&,
                                                              const QBKeyValueChange&) { destroyed(); };
    static const QString none;
    QBObservationState::add(this, binding.get(),
                            {QBObservationState::Slot{binding.get(), none.constData(), 0, 0,
                                                      QBObservationState::Destruction}});
    return QBObservation(std::move(binding));
}

// Sets -----------------------------------------------------------------------

const QBObservationSet::Members::Plan& QBObservationSet::Members::planFor(const QBClass& cls)
{
    if (&cls == lastClass)
        return *lastPlan;
    std::unique_ptr<Plan>& plan = plans[&cls];
    if (!plan) {
        plan = std::make_unique<Plan>();
        // The entries and deferred paths one observeKeyPaths binding of this class would have.
        SlotCollector collector{nullptr, {}, {}};
        for (qsizetype i = 0; i < paths.size() && i <= std::numeric_limits<quint16>::max(); ++i) {
            const QString& path = paths.at(i);
            if (isPlainKey(path)) {
                collector.addKey(path, quint16(i), 0);
                collector.addDependents(cls, path, quint16(i), 1);
            } else if (!withoutSelfSteps(path).isEmpty()) {
                collector.deferred.push_back({path, 0, quint16(i)});
            }
        }
        plan->throughOthers = !collector.deferred.empty();
        plan->keys.reserve(collector.entries.size());
        for (const Slot& entry : collector.entries)
            plan->keys.push_back({entry.key, entry.keySize, entry.pathIndex,
                                  (entry.flags & QBObservationState::Dependent) != 0});
    }
    lastClass = &cls;
    lastPlan = plan.get();
    lastType = nullptr; // set by the caller that knows it
    return *plan;
}

bool QBObservationSet::Members::add(QBRuntimeObject* object)
{
    if (!object)
        return false;
    if (QBObservationState::memberSlot(object, this))
        return true;
    const Plan& plan = planFor(*object);
    if (!plan.throughOthers) {
        if (plan.keys.empty() || shared.size() >= std::numeric_limits<quint32>::max())
            return false;
        QBObservationState::addMember(object, this, &plan, shared.size());
        shared.push_back(object);
        return true;
    }
    auto found = bound.find(object);
    if (found != bound.end()) {
        if (!found->second->inactive && found->second->isRegistered())
            return true;
        // An object that died at this address: its binding went quiet.
        QBObservationState::park(std::move(found->second));
        bound.erase(found);
    }
    auto binding = QBObservation::Binding::makeForKeyPaths(object, paths);
    if (!binding)
        return false;
    binding->callback = callback;
    bound.emplace(object, std::move(binding));
    return true;
}

void QBObservationSet::Members::remove(QBRuntimeObject* object)
{
    if (QBObservationState::Slot* slot = QBObservationState::memberSlot(object, this)) {
        removeSharedAt(slot->keySize); // touches the entries of another member only
        QBObservationState::removeMemberSlot(object, *slot);
        return;
    }
    auto found = bound.find(object);
    if (found == bound.end())
        return;
    found->second->deactivate();
    QBObservationState::park(std::move(found->second));
    bound.erase(found);
}

void QBObservationSet::Members::removeSharedAt(size_t place)
{
    if (place >= shared.size())
        return;
    QBRuntimeObject* last = shared.back();
    shared.pop_back();
    if (place == shared.size())
        return;
    shared[place] = last;
    if (QBObservationState::Slot* slot = QBObservationState::memberSlot(last, this))
        slot->keySize = quint32(place);
}

void QBObservationSet::Members::clear()
{
    const std::vector<QBRuntimeObject*> members = std::exchange(shared, {});
    for (QBRuntimeObject* object : members)
        QBObservationState::removeMember(object, this);
    auto bindings = std::exchange(bound, {});
    for (auto& [object, binding] : bindings) {
        binding->deactivate();
        QBObservationState::park(std::move(binding));
    }
}

QBObservationSet::QBObservationSet() noexcept = default;

QBObservationSet::QBObservationSet(const QStringList& keyPaths, QBObserverCallback callback)
    : members_(std::make_unique<Members>())
{
    members_->paths = keyPaths;
    members_->callback = std::move(callback);
}

QBObservationSet::QBObservationSet(QBObservationSet&& other) noexcept = default;

QBObservationSet& QBObservationSet::operator=(QBObservationSet&& other) noexcept
{
    if (this != &other) {
        clear();
        QBObservationState::park(std::move(members_));
        members_ = std::move(other.members_);
    }
    return *this;
}

QBObservationSet::~QBObservationSet()
{
    clear();
    QBObservationState::park(std::move(members_));
}

const QStringList& QBObservationSet::keyPaths() const
{
    static const QStringList none;
    return members_ ? members_->paths : none;
}

bool QBObservationSet::add(QBRuntimeObject* object)
{
    return members_ && members_->add(object);
}

void QBObservationSet::remove(QBRuntimeObject* object)
{
    if (members_)
        members_->remove(object);
}

void QBObservationSet::clear()
{
    if (members_)
        members_->clear();
}

qsizetype QBObservationSet::count() const
{
    return members_ ? qsizetype(members_->shared.size() + members_->bound.size()) : 0;
}
