#include "controls/ThreadCall.h"

namespace kv::detail {

std::shared_ptr<CallReceiver> watchReceiver(QObject* receiver)
{
    auto target = std::make_shared<CallReceiver>();
    target->object = receiver;
    // Emitted on receiver's thread before its posted events are thrown away: a call posted
    // before goes with them, none can be posted after.
    QObject::connect(receiver, &QObject::destroyed, [target] {
        const std::lock_guard lock(target->mutex);
        target->object = nullptr;
    });
    return target;
}

} // namespace kv::detail
