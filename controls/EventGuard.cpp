/*
 * Holds one reporter shared by all threads, which setExceptionReporter swaps and detail::report
 * calls with each escaped exception.
 */
#include "controls/EventGuard.h"

#include <QtGlobal>

namespace kv {

namespace {
ExceptionReporter& reporter()
{
    static ExceptionReporter r;
    return r;
}
} // namespace

ExceptionReporter setExceptionReporter(ExceptionReporter r)
{
    return std::exchange(reporter(), std::move(r));
}

void detail::report(std::exception_ptr e)
{
    if (reporter()) {
        reporter()(e);
        return;
    }
    // An exception_ptr gives no access to what it holds, so it is rethrown here for the catch
    // clauses to read its message.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        qWarning("unhandled exception: %s", ex.what());
    } catch (...) {
        qWarning("unhandled exception");
    }
}

} // namespace kv
