#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace kv {

// Receives an exception that escaped an event handler: the application shows it in its
// error box and goes on.
using ExceptionReporter = std::function<void(std::exception_ptr)>;

// Installs the reporter (an empty one: none) and returns the one it replaces.  Without a
// reporter, escaped exceptions are only logged.
ExceptionReporter setExceptionReporter(ExceptionReporter reporter);

// Puts a reporter in place for as long as it lives, and the one before it back at its end,
// so that a test or a window cannot leave the application without its error box.  Scopes
// must end in the reverse order of their start, as nested ones do.
class ScopedExceptionReporter {
public:
    explicit ScopedExceptionReporter(ExceptionReporter reporter)
        : fPrevious(setExceptionReporter(std::move(reporter)))
    {
    }
    ~ScopedExceptionReporter() { setExceptionReporter(std::move(fPrevious)); }
    ScopedExceptionReporter(const ScopedExceptionReporter&) = delete;
    ScopedExceptionReporter& operator=(const ScopedExceptionReporter&) = delete;

private:
    ExceptionReporter fPrevious;
};

namespace detail {
inline thread_local int handlerDepth = 0;
inline thread_local std::exception_ptr pendingException;
void report(std::exception_ptr e);

// Counts one more handler or call into Qt for as long as it lives, so that the depth is right
// again however the call ends, by an exception too.
class DepthScope {
public:
    DepthScope() { ++handlerDepth; }
    ~DepthScope() { --handlerDepth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// Rethrows what a handler that Qt ran inside our last call into Qt kept, so that it ends
// our code as if Qt had not stood in between.
inline void rethrowPending()
{
    if (pendingException)
        std::rethrow_exception(std::exchange(pendingException, nullptr));
}
} // namespace detail

// Runs one of our handlers on behalf of Qt (an event, a change, a click).  Qt's frames are
// not exception-safe, so nothing may unwind through them: an exception is kept here.  Once
// the outermost handler has returned, it goes to the reporter; inside an outer handler it is
// kept until the call into Qt that ran it (callIntoQt) hands it on to that handler's code.
template <class Handler>
void runHandler(Handler&& handler)
{
    {
        const detail::DepthScope depth;
        try {
            handler();
        } catch (...) {
            if (!detail::pendingException)
                detail::pendingException = std::current_exception();
        }
    }
    if (detail::handlerDepth == 0 && detail::pendingException)
        detail::report(std::exchange(detail::pendingException, nullptr));
}

// Calls into Qt from our own code, where Qt may run handlers of ours (a text write runs
// the change handlers): what they throw leaves through this call, as does what the call
// itself throws.
template <class QtCall>
void callIntoQt(QtCall&& call)
{
    {
        const detail::DepthScope depth;
        call();
    }
    detail::rethrowPending();
}

namespace detail {

// Calls slot as connectGuarded promises: on receiver where it is a member function, with the
// signal's arguments where it takes them.  Decided on Args here rather than on the arguments
// of a lambda inside connectGuarded's own, which clang 14 does not see through.
template <class Slot, class Receiver, class... Args>
void invokeSlot(const Slot& slot, Receiver* receiver, const Args&... args)
{
    if constexpr (std::is_invocable_v<const Slot&, Receiver*, const Args&...>)
        std::invoke(slot, receiver, args...);
    else if constexpr (std::is_invocable_v<const Slot&, const Args&...>)
        std::invoke(slot, args...);
    else if constexpr (std::is_invocable_v<const Slot&, Receiver*>)
        std::invoke(slot, receiver);
    else
        std::invoke(slot);
}

} // namespace detail

// Connects a signal to a slot of ours, so that what the slot throws goes to the error box
// through runHandler, never through Qt's frames: every slot of the program's windows is wired
// so.  The slot is a member function of receiver or a callable; it gets the signal's arguments
// where it takes them, and none otherwise (QAction::triggered's bool is rarely wanted).
template <class Sender, class Signal, class Receiver, class Slot>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver, Slot slot)
{
    // A signal's QPrivateSignal tag (an empty class) comes as a null reference: the slot's
    // lambda takes no empty class, so that Qt hands it the public arguments only.
    return QObject::connect(sender, signal, receiver,
                            [=]<class... Args> requires((!std::is_empty_v<Args>) && ...)(const Args&... args) -> void {
                                runHandler([&] { detail::invokeSlot(slot, receiver, args...); });
                            });
}

// Connects a signal of sender to an event handler as the form has them, guarded as
// connectGuarded does: the handler gets sender as its Sender, not the signal's arguments.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)(QObject*))
{
    return connectGuarded(sender, signal, receiver, [=] { (receiver->*handler)(sender); });
}

} // namespace kv
