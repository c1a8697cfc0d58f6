/*
 * Runs independent steps on a small pool of threads in which the calling thread also works. run()
 * resets the shared state and starts the helpers, and each worker loops in work(). A worker takes
 * the next index under beginLock and announces that step there, then runs it outside the lock.
 */
#include "sidebyside.h"

#include "pipeline/opensslthread.h"

#include <QThread>

#include <algorithm>
#include <thread>

// A jobs value of zero or below falls back to the processor count, and std::max keeps at least one
// thread.
SideBySide::SideBySide(int jobs)
    : jobs(jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount()))
{
}

void SideBySide::add(std::function<bool()> run, std::function<void()> begin)
{
    steps.push_back({std::move(begin), std::move(run)});
}

void SideBySide::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            // Taking a step and announcing it go together, so steps are
            // announced in list order.
            const std::lock_guard<std::mutex> lock(beginLock);
            if (next >= steps.size() || stopping())
                return;
            // A cancel sets stopSeen, not failedFirst, so run() still returns -1 for it.
            if (stopRequested && stopRequested()) {
                stopSeen.store(true);
                return;
            }
            index = next++;
            if (steps[index].begin)
                steps[index].begin();
        }
        if (!steps[index].run()) {
            int none = -1;
            // Only the first failure stores its index; later failures find the value already set
            // and leave it.
            failedFirst.compare_exchange_strong(none, int(index));
        }
    }
}

int SideBySide::run()
{
    next = 0;
    failedFirst.store(-1);
    stopSeen.store(false);
    // For example, 8 jobs and 3 steps start two helper threads beside the caller; with no steps,
    // none start and work() returns at once.
    const std::size_t helpers = std::min<std::size_t>(std::size_t(jobs), steps.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < helpers; ++i)
        threads.emplace_back([this] {
            const OpenSslThreadScope openssl;
            work();
        });
    work();
    for (std::thread &t : threads)
        t.join();
    return failedFirst.load();
}
