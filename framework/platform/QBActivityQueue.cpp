#include "platform/QBActivityQueue.h"

#include <memory>
#include <utility>

QBActivityQueue::QBActivityQueue() : alive_(std::make_shared<bool>(true)) {}

QBActivityQueue::~QBActivityQueue() = default;

void QBActivityQueue::performActivity(Activity activity)
{
    pending_.push_back(std::move(activity));
    if (!running_)
        startNext();
}

void QBActivityQueue::startNext()
{
    if (pending_.empty()) {
        running_ = false;
        return;
    }
    running_ = true;
    Activity activity = std::move(pending_.front());
    pending_.pop_front();
    std::weak_ptr<bool> alive = alive_;
    auto ended = std::make_shared<bool>(false);
    // Called once; a queue gone meanwhile is left alone.
    activity([this, alive, ended] {
        if (alive.expired() || std::exchange(*ended, true))
            return;
        startNext();
    });
}
