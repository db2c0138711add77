#pragma once

#include <functional>
#include <memory>
#include <utility>

// Large structures of plain data that the main thread lets go, such as a report's tree of
// amounts, are freed on a thread of their own: their many small blocks take milliseconds to
// give back, which the event in which the last holder let go should not wait for. Off the main
// thread, or without an application, the object goes at once. Only for objects whose destructor
// reads nothing but their own members (no model object, no widget); what is still pending goes
// before the application ends.
class QBOffMainThreadDelete {
public:
    template <typename T>
    struct Deleter {
        void operator()(T* object) const
        {
            run([object] { delete object; });
        }
    };

    template <typename T, typename... Arguments>
    static std::shared_ptr<T> makeShared(Arguments&&... arguments)
    {
        return std::shared_ptr<T>(new T(std::forward<Arguments>(arguments)...), Deleter<T>());
    }

    // Runs the deletion on the deleting thread, or there at once.
    static void run(std::function<void()> deletion);
    // Returns once every deletion handed over so far has run.
    static void waitForPending();
};
