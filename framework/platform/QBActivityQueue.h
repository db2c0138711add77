#pragma once

#include <deque>
#include <memory>
#include <functional>

// A document's activities (saving, sheets) run one after the other: each
// receives the completion it calls when it has ended, and the next one
// starts only then. Main thread only.
class QBActivityQueue {
public:
    using Completion = std::function<void()>;
    using Activity = std::function<void(Completion)>;

    QBActivityQueue();
    ~QBActivityQueue();
    QBActivityQueue(const QBActivityQueue&) = delete;
    QBActivityQueue& operator=(const QBActivityQueue&) = delete;

    // Runs at once when nothing runs, else after the activities before it.
    void performActivity(Activity activity);
    bool isRunning() const { return running_; }
    size_t pendingCount() const { return pending_.size(); }

private:
    void startNext();

    std::deque<Activity> pending_;
    bool running_ = false;
    std::shared_ptr<bool> alive_;
};
