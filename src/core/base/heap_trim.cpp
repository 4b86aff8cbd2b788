#include "core/base/heap_trim.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

void trimFreedHeapSoon() {
#if defined(__GLIBC__)
    // Late enough that the replaced structure's last holders (a view's rows,
    // a pending read) have let it go.
    constexpr int kDelayMs = 2000;
    static std::atomic_bool pending{false};
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || pending.exchange(true)) return;
    QTimer::singleShot(kDelayMs, app, [] {
        pending = false;
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#endif
}

}  // namespace qv
