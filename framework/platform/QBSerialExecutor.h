#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// One worker thread that runs submitted work one item at a time, in order,
// for one owner (a database manager's long operations). A result callback
// runs afterwards on the main thread, unless the work was cancelled or the
// executor was destroyed in between. cancelAll() drops the work not started;
// the running item can see it through isCancelled() and stop early.
// Destroying the executor cancels and waits for the running item.
class QBSerialExecutor {
public:
    explicit QBSerialExecutor(QString name = {});
    ~QBSerialExecutor();
    QBSerialExecutor(const QBSerialExecutor&) = delete;
    QBSerialExecutor& operator=(const QBSerialExecutor&) = delete;

    void submit(std::function<void()> work, std::function<void()> done = {});

    // work() runs on the worker; done(result) on the main thread.
    template <class Work, class Done>
        requires(!std::is_void_v<std::invoke_result_t<Work>>)
    void submit(Work work, Done done)
    {
        using Result = std::invoke_result_t<Work>;
        auto result = std::make_shared<std::optional<Result>>();
        submit(std::function<void()>([work = std::move(work), result]() mutable { result->emplace(work()); }),
               std::function<void()>([done = std::move(done), result]() mutable { done(std::move(**result)); }));
    }

    void cancelAll();
    // True, on the worker, when the running item was cancelled after it was submitted.
    bool isCancelled() const;
    // Blocks until every submitted item has run or been dropped (not the main-thread callbacks).
    void waitUntilIdle();
    bool isIdle() const;

private:
    struct Item {
        quint64 generation;
        std::function<void()> work;
        std::function<void()> done;
    };
    struct Shared;

    void run();

    QString name_;
    std::shared_ptr<Shared> shared_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    bool running_ = false;
    bool stopping_ = false;
    quint64 runningGeneration_ = 0;
    std::thread worker_;
};
