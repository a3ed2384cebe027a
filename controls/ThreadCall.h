#pragma once

#include "controls/EventGuard.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace kv {

namespace detail {
// The receiver of calls from other threads while it lives, null once it has ended; the mutex
// keeps it from ending while a call to it is being posted.
struct CallReceiver {
    std::mutex mutex;
    QObject* object;
};
std::shared_ptr<CallReceiver> watchReceiver(QObject* receiver);
} // namespace detail

// Makes a function that any thread may call, and that has `call` run with its arguments on
// receiver's thread, in its turn in the event loop, as a handler (runHandler: what it throws
// goes to the error box).  A call made once receiver has ended, or still waiting for its turn
// when receiver ends, is dropped, so the function may outlive receiver.  Make it on receiver's
// thread.
template <class... Args, class Call>
std::function<void(Args...)> callOnThreadOf(QObject* receiver, Call call)
{
    return [target = detail::watchReceiver(receiver), call](Args... args) {
        const std::lock_guard lock(target->mutex);
        if (target->object)
            QMetaObject::invokeMethod(
                target->object, [call, args...] { runHandler([&] { call(args...); }); }, Qt::QueuedConnection);
    };
}

} // namespace kv
