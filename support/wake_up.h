#pragma once
#include <QEvent>

class QObject;

namespace support {

// Tells `receiver`, from any thread, that something waits for it: a plain event of `type`, whose
// handler then takes what waits from under a standard mutex of ours. Qt files a posted event in
// the receiver thread's queue under its own lock, which ThreadSanitizer cannot see, so in a
// sanitizer build the tool looks away while the event is made and filed: the queue's memory and
// the event itself are Qt's business. Nothing else may go through the event, since the tool would
// see no ordering for it.
void postWakeUp(QObject *receiver, QEvent::Type type);

} // namespace support
