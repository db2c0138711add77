#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

class QBDatabaseQuery;

// Binds a statement's named parameters from values captured beforehand: any
// callable, or a shared block of values. A save holds one binder per written
// row; a std::function keeps only trivially copyable captures in place, so a
// row's refcounted block held by one cost a second allocation a row.
class QBDatabaseBinder {
public:
    // Values bound from one block that every copy of the binder shares, freed
    // with the last copy. The maker allocates it and knows how to free it.
    class Shared {
    public:
        virtual void bind(QBDatabaseQuery& query) const = 0;

    protected:
        Shared() = default;
        ~Shared() = default;
        virtual void destroy() noexcept = 0;

    private:
        friend class QBDatabaseBinder;
        std::atomic<int> references_{1};
    };

    QBDatabaseBinder() = default;
    QBDatabaseBinder(std::nullptr_t) {}
    template <class Function>
        requires(!std::is_same_v<std::remove_cvref_t<Function>, QBDatabaseBinder>
                 && std::is_invocable_v<Function&, QBDatabaseQuery&>)
    QBDatabaseBinder(Function&& function)
        : function_(std::forward<Function>(function))
    {
    }
    // Takes over the block's first reference.
    explicit QBDatabaseBinder(Shared* shared) noexcept
        : shared_(shared)
    {
    }
    QBDatabaseBinder(const QBDatabaseBinder& other)
        : function_(other.function_)
        , shared_(other.shared_)
    {
        if (shared_)
            shared_->references_.fetch_add(1, std::memory_order_relaxed);
    }
    QBDatabaseBinder(QBDatabaseBinder&& other) noexcept
        : function_(std::move(other.function_))
        , shared_(std::exchange(other.shared_, nullptr))
    {
    }
    QBDatabaseBinder& operator=(QBDatabaseBinder other) noexcept
    {
        std::swap(function_, other.function_);
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~QBDatabaseBinder()
    {
        if (shared_ && shared_->references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            shared_->destroy();
    }

    explicit operator bool() const { return shared_ || function_; }
    void operator()(QBDatabaseQuery& query) const
    {
        if (shared_)
            shared_->bind(query);
        else
            function_(query);
    }

private:
    std::function<void(QBDatabaseQuery&)> function_;
    Shared* shared_ = nullptr;
};
