/*
 * Posts a plain event to an object; in a ThreadSanitizer build a scope guard has the calling
 * thread's accesses ignored until postEvent() has returned.
 */
#include "support/wake_up.h"

#include <QCoreApplication>

#if defined(__SANITIZE_THREAD__)
#define RVT52_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RVT52_TSAN 1
#endif
#endif
#ifdef RVT52_TSAN
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace support {

namespace {

class LookAwayFromQtQueue
{
public:
#ifdef RVT52_TSAN
    LookAwayFromQtQueue()
    {
        __tsan_ignore_thread_begin();
    }
    ~LookAwayFromQtQueue()
    {
        __tsan_ignore_thread_end();
    }
#else
    // Written out though empty: the deleted copy constructor keeps the compiler from supplying a
    // default one.
    LookAwayFromQtQueue() {}
#endif
    LookAwayFromQtQueue(const LookAwayFromQtQueue &) = delete;
    LookAwayFromQtQueue &operator=(const LookAwayFromQtQueue &) = delete;
};

} // namespace

void postWakeUp(QObject *receiver, QEvent::Type type)
{
    const LookAwayFromQtQueue lookAway;
    // On the heap, because Qt deletes a posted event itself.
    QCoreApplication::postEvent(receiver, new QEvent(type));
}

} // namespace support
