#include "platform/QBKeyValueObserving.h"

#include "platform/QBClass.h"
#include "platform/QBLogging.h"
#include "platform/QBRuntimeObject.h"

#include <algorithm>
#include <vector>

// How it fits together. An observed object owns one QBObservationState: the
// list of direct registrations (Entry), one per key and observer. A token owns
// a tree of Bindings: one per key path on one object, with sub-bindings for the
// keys its first key depends on and for the rest of the path on the next
// object. Entries removed while a dispatch runs are only marked dead and
// erased when it ends; bindings dropped during a dispatch are parked until the
// outermost dispatch returns, so a callback may remove any observation,
// including its own, or destroy the object it observes.

namespace {

struct Entry {
    QString key;
    bool destruction = false; // a destruction listener rather than a key observer
    bool dead = false;
    QBObservationState* state = nullptr;
    std::function<void(const QBKeyValueChange&)> fire;
    std::function<void()> destroyed;
    std::function<void()> objectGone; // tells the owning binding that its object died
};

thread_local int tDispatchDepth = 0;
thread_local std::vector<std::unique_ptr<QBObservation::Binding>>* tParked = nullptr;

constexpr int maximumDependencyDepth = 16;

} // namespace

class QBObservationState {
public:
    explicit QBObservationState(QBRuntimeObject* object) : object_(object) {}

    static std::shared_ptr<Entry> add(QBRuntimeObject* object, std::shared_ptr<Entry> entry)
    {
        if (!object->observation_)
            object->observation_ = new QBObservationState(object);
        QBObservationState* state = object->observation_;
        entry->state = state;
        state->entries_.push_back(entry);
        return entry;
    }

    static void remove(Entry& entry)
    {
        QBObservationState* state = entry.state;
        entry.dead = true;
        entry.state = nullptr;
        if (!state)
            return;
        // Erased in batches, so that releasing many observers of one object
        // stays linear and the others keep their order.
        ++state->dead_;
        if (state->dispatching_ > 0)
            return;
        if (state->dead_ * 2 > state->entries_.size())
            state->compact();
        state->releaseIfUnused();
    }

    static void dispatch(QBRuntimeObject* object, QAnyStringView key, const QBKeyValueChange& change)
    {
        QBObservationState* state = object->observation_;
        ++state->dispatching_;
        ++tDispatchDepth;
        // Observers added by a callback hear the next change, not this one.
        const size_t count = state->entries_.size();
        for (size_t i = 0; i < count && !state->gone_; ++i) {
            Entry* entry = state->entries_[i].get();
            if (entry->dead || entry->destruction || !QAnyStringView::equal(entry->key, key))
                continue;
            entry->fire(change);
        }
        --tDispatchDepth;
        if (--state->dispatching_ == 0) {
            if (state->gone_) {
                delete state;
            } else {
                if (state->dead_ * 2 > state->entries_.size())
                    state->compact();
                state->releaseIfUnused();
            }
        }
        if (tDispatchDepth == 0)
            releaseParked();
    }

    static void objectDestroyed(QBRuntimeObject* object)
    {
        QBObservationState* state = object->observation_;
        object->observation_ = nullptr;
        state->gone_ = true;
        std::vector<std::shared_ptr<Entry>> entries = state->entries_;
        for (const auto& entry : entries) {
            entry->dead = true;
            entry->state = nullptr;
        }
        if (state->dispatching_ == 0)
            delete state;
        ++tDispatchDepth;
        for (const auto& entry : entries) {
            if (entry->destruction && entry->destroyed)
                entry->destroyed();
            else if (entry->objectGone)
                entry->objectGone();
        }
        if (--tDispatchDepth == 0)
            releaseParked();
    }

    static void park(std::unique_ptr<QBObservation::Binding> binding)
    {
        if (!binding)
            return;
        if (tDispatchDepth == 0)
            return; // destroyed here
        if (!tParked)
            tParked = new std::vector<std::unique_ptr<QBObservation::Binding>>();
        tParked->push_back(std::move(binding));
    }

private:
    void compact()
    {
        std::erase_if(entries_, [](const auto& e) { return e->dead; });
        dead_ = 0;
    }

    void releaseIfUnused()
    {
        if (entries_.size() == dead_ && dispatching_ == 0 && !gone_) {
            object_->observation_ = nullptr;
            delete this;
        }
    }

    static void releaseParked()
    {
        while (tParked && !tParked->empty()) {
            std::vector<std::unique_ptr<QBObservation::Binding>> batch;
            batch.swap(*tParked);
            batch.clear();
        }
    }

    QBRuntimeObject* object_;
    std::vector<std::shared_ptr<Entry>> entries_;
    int dispatching_ = 0;
    bool gone_ = false;
    size_t dead_ = 0; // entries marked dead, not yet erased
};

struct QBObservation::Binding {
    using Forward = std::function<void(const QBKeyValueChange&)>;

    QBRuntimeObject* object = nullptr;
    QString key;
    QString rest; // the path after key; empty at the last key
    Forward forward;
    std::shared_ptr<Entry> entry;
    std::vector<std::unique_ptr<Binding>> dependents;
    std::unique_ptr<Binding> next;
    int depth = 0;
    bool inactive = false;

    ~Binding() { deactivate(); }

    static std::unique_ptr<Binding> make(QBRuntimeObject* object, QString path, Forward forward, int depth)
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
        self->object = object;
        self->depth = depth;
        self->forward = std::move(forward);
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        self->key = dot < 0 ? path : path.left(dot);
        if (dot >= 0)
            self->rest = path.mid(dot + 1);

        auto entry = std::make_shared<Entry>();
        entry->key = self->key;
        entry->fire = [self](const QBKeyValueChange& change) { self->changed(change, true); };
        entry->objectGone = [self] { self->deactivate(); };
        self->entry = QBObservationState::add(object, std::move(entry));

        for (const QString& affecting : object->objectClass().keyPathsForValuesAffecting(self->key)) {
            auto dependent = make(
                object, affecting, [self](const QBKeyValueChange&) { self->changed({}, false); }, depth + 1);
            if (dependent)
                self->dependents.push_back(std::move(dependent));
        }
        if (!self->rest.isEmpty())
            self->bindNext();
        return binding;
    }

    void changed(const QBKeyValueChange& change, bool direct)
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

    void bindNext()
    {
        QBObservationState::park(std::move(next));
        next.reset();
        if (!entry || !entry->state)
            return;
        QBRuntimeObject* target = qbUnwrap(object->valueForKey(key));
        next = make(
            target, rest,
            [this](const QBKeyValueChange& change) {
                if (!inactive)
                    forward(change);
            },
            depth);
    }

    void deactivate()
    {
        if (inactive)
            return;
        inactive = true;
        if (entry)
            QBObservationState::remove(*entry);
        for (auto& dependent : dependents)
            dependent->deactivate();
        if (next)
            next->deactivate();
    }
};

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
    return binding_ && binding_->entry && binding_->entry->state;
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
    QBRuntimeObject* self = this;
    return QBObservation(QBObservation::Binding::make(
        this, keyPath,
        [self, keyPath, callback = std::move(callback)](const QBKeyValueChange& change) {
            callback(self, keyPath, change);
        },
        0));
}

QBObservation QBRuntimeObject::observeDestruction(std::function<void()> callback)
{
    auto binding = std::make_unique<QBObservation::Binding>();
    auto entry = std::make_shared<Entry>();
    entry->destruction = true;
    entry->destroyed = std::move(callback);
    binding->object = this;
    binding->entry = QBObservationState::add(this, std::move(entry));
    return QBObservation(std::move(binding));
}
