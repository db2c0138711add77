#include "platform/QBKeyValueObserving.h"

#include "platform/QBClass.h"
#include "platform/QBLogging.h"
#include "platform/QBRuntimeObject.h"

#include <algorithm>
#include <vector>

// How it fits together. A token owns a tree of Bindings: one per key path on
// one object, with sub-bindings for the key paths its first key depends on
// and for the rest of the path on the next object. An observed object owns
// one QBObservationState: the list of the bindings registered on it, in
// registration order. A binding removed while a dispatch runs is only marked
// dead in that list, and the list is compacted in batches; bindings dropped
// during a dispatch are parked until the outermost dispatch returns. So a
// callback may remove any observation, including its own, or destroy the
// object it observes, and releasing many observers of one object stays linear.

namespace {

thread_local int tDispatchDepth = 0;
thread_local std::vector<std::unique_ptr<QBObservation::Binding>>* tParked = nullptr;

constexpr int maximumDependencyDepth = 16;

} // namespace

struct QBObservation::Binding {
    enum class Role { Root, Next, Dependent, Destruction };

    Role role = Role::Root;
    QBRuntimeObject* object = nullptr;
    QString key;
    QString rest; // the path after key; empty at the last key
    Binding* parent = nullptr;
    QBObserverCallback callback; // Root: the observer and its key path as registered
    QString path;
    std::function<void()> destroyed; // Destruction
    std::vector<std::unique_ptr<Binding>> dependents;
    std::unique_ptr<Binding> next;
    QBObservationState* state = nullptr; // where it is registered; null once removed or the object died
    size_t slot = 0;
    int depth = 0;
    bool inactive = false;

    ~Binding() { deactivate(); }

    static std::unique_ptr<Binding> make(QBRuntimeObject* object, QString path, Binding* parent, Role role,
                                         int depth);
    void changed(const QBKeyValueChange& change, bool direct);
    void forward(const QBKeyValueChange& change);
    void bindNext();
    void deactivate();
    void objectGone();
};

class QBObservationState {
public:
    using Binding = QBObservation::Binding;

    explicit QBObservationState(QBRuntimeObject* object) : object_(object) {}

    static void add(QBRuntimeObject* object, Binding* binding)
    {
        if (!object->observation_)
            object->observation_ = new QBObservationState(object);
        QBObservationState* state = object->observation_;
        binding->state = state;
        binding->slot = state->slots_.size();
        state->slots_.push_back(Slot{binding, false});
    }

    static void remove(Binding* binding)
    {
        QBObservationState* state = binding->state;
        if (!state)
            return;
        binding->state = nullptr;
        state->slots_[binding->slot].dead = true;
        ++state->dead_;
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
            if (slot.dead || slot.binding->role == Binding::Role::Destruction
                || !QAnyStringView::equal(slot.binding->key, key))
                continue;
            slot.binding->changed(change, true);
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
        state->gone_ = true;
        std::vector<Binding*> living;
        for (const Slot& slot : state->slots_)
            if (!slot.dead) {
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

private:
    struct Slot {
        Binding* binding;
        bool dead;
    };

    // Compacts once half the list is dead; frees the state with the last binding.
    void tidy()
    {
        if (dead_ == slots_.size()) {
            object_->observation_ = nullptr;
            delete this;
            return;
        }
        if (dead_ * 2 <= slots_.size())
            return;
        size_t kept = 0;
        for (const Slot& slot : slots_) {
            if (slot.dead)
                continue;
            slot.binding->slot = kept;
            slots_[kept++] = slot;
        }
        slots_.resize(kept);
        dead_ = 0;
    }

    static void releaseParked()
    {
        while (tParked && !tParked->empty()) {
            std::vector<std::unique_ptr<Binding>> batch;
            batch.swap(*tParked);
            batch.clear();
        }
    }

    QBRuntimeObject* object_;
    std::vector<Slot> slots_;
    size_t dead_ = 0;
    int dispatching_ = 0;
    bool gone_ = false;
};

std::unique_ptr<QBObservation::Binding> QBObservation::Binding::make(QBRuntimeObject* object, QString path,
                                                                     Binding* parent, Role role, int depth)
{
    // "self" steps stay on the same object; a bare "self" is never observed.
    while (path == QLatin1String("self") || path.startsWith(QLatin1String("self.")))
        path = path.mid(5);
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
    self->depth = depth;
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        self->key = std::move(path);
    } else {
        self->key = path.left(dot);
        self->rest = path.mid(dot + 1);
    }
    QBObservationState::add(object, self);
    for (const QString& affecting : object->objectClass().keyPathsForValuesAffecting(self->key))
        if (auto dependent = make(object, affecting, self, Role::Dependent, depth + 1))
            self->dependents.push_back(std::move(dependent));
    if (!self->rest.isEmpty())
        self->bindNext();
    return binding;
}

void QBObservation::Binding::changed(const QBKeyValueChange& change, bool direct)
{
    if (inactive)
        return;
    if (!rest.isEmpty()) {
        bindNext();
        forward(QBKeyValueChange{});
    } else {
        forward(direct ? change : QBKeyValueChange{});
    }
    // Nothing after forward: the callback may have removed this binding.
}

void QBObservation::Binding::forward(const QBKeyValueChange& change)
{
    switch (role) {
    case Role::Root:
        if (callback)
            callback(object, path, change);
        break;
    case Role::Next:
        // The end of the path changed: the parent passes it on as it is.
        if (!parent->inactive)
            parent->forward(change);
        break;
    case Role::Dependent:
        parent->changed({}, false);
        break;
    case Role::Destruction:
        break;
    }
}

void QBObservation::Binding::bindNext()
{
    QBObservationState::park(std::move(next));
    next.reset();
    if (!state)
        return; // the object is gone
    next = make(qbUnwrap(object->valueForKey(key)), rest, this, Role::Next, depth);
}

void QBObservation::Binding::deactivate()
{
    if (inactive)
        return;
    inactive = true;
    QBObservationState::remove(this);
    for (auto& dependent : dependents)
        dependent->deactivate();
    if (next)
        next->deactivate();
}

void QBObservation::Binding::objectGone()
{
    if (role == Role::Destruction) {
        inactive = true;
        if (destroyed)
            destroyed();
        return;
    }
    deactivate();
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
    return binding_ && binding_->state;
}

QBRuntimeObject::~QBRuntimeObject()
{
    if (observation_)
        QBObservationState::objectDestroyed(this);
}

void QBRuntimeObject::notifyObservers(QAnyStringView key, const QBKeyValueChange& change)
{
    QBObservationState::dispatch(this, key, change);
}

QBObservation QBRuntimeObject::observe(const QString& keyPath, QBObserverCallback callback)
{
    auto binding = QBObservation::Binding::make(this, keyPath, nullptr, QBObservation::Binding::Role::Root, 0);
    if (binding) {
        binding->callback = std::move(callback);
        binding->path = keyPath;
    }
    return QBObservation(std::move(binding));
}

QBObservation QBRuntimeObject::observeDestruction(std::function<void()> callback)
{
    auto binding = std::make_unique<QBObservation::Binding>();
    binding->role = QBObservation::Binding::Role::Destruction;
    binding->object = this;
    binding->destroyed = std::move(callback);
    QBObservationState::add(this, binding.get());
    return QBObservation(std::move(binding));
}
