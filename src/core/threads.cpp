// How many cores the process may use and how many threads fill the search table.

#include "threads.h"

#include <QByteArray>
#include <QThread>
#include <QtGlobal>

#include <algorithm>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sched.h>
#endif

namespace core {

namespace {

// The cores in the process's affinity mask, or 0 when the system does not say.
int cores_in_affinity_mask()
{
#if defined(Q_OS_WIN)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        return 0;
    }
    int count = 0;
    for (; process != 0; process &= process - 1) {
        ++count;
    }
    return count;
#elif defined(Q_OS_LINUX)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 0;
    }
    return CPU_COUNT(&set);
#else
    return 0;
#endif
}

} // namespace

int available_cores()
{
    const int counted = std::max(1, QThread::idealThreadCount());
    const int allowed = cores_in_affinity_mask();
    return allowed > 0 ? std::min(counted, allowed) : counted;
}

int fill_thread_count()
{
    bool ok = false;
    const int requested = qgetenv("TARVELIN_FILL_THREADS").trimmed().toInt(&ok, 10);
    if (ok && requested > 0) {
        return requested;
    }
    return std::min(available_cores(), 8);
}

} // namespace core
