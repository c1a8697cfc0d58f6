// Partition steps run side by side: all run, they begin in list order, and
// the first failure (or a cancel) stops the others.

#include "pipeline/sidebyside.h"

#include "testsupport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits until cond holds, at most a few seconds; whether it held.
template <typename Cond> bool waitFor(Cond cond)
{
    for (int i = 0; i < 5000 && !cond(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
}

} // namespace

TEST(SideBySide, RunsEveryStepOnTwoThreadsAndAnnouncesThemInListOrder)
{
    SideBySide steps(2);
    std::mutex lock;
    std::vector<int> begun;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 6; ++i)
        steps.add(
            [&] {
                {
                    const std::lock_guard<std::mutex> g(lock);
                    threads.insert(std::this_thread::get_id());
                }
                // The first two steps wait for each other: both threads are busy at once.
                if (running.fetch_add(1) + 1 >= 2)
                    overlapped = true;
                waitFor([&] { return overlapped.load(); });
                running.fetch_sub(1);
                return true;
            },
            [&, i] { begun.push_back(i); });
    EXPECT_EQ(steps.run(), -1);
    EXPECT_EQ(begun, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(overlapped.load());
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_FALSE(steps.stopping());
}

TEST(SideBySide, TheFirstFailureStopsTheStepBesideItAndNoOtherBegins)
{
    SideBySide steps(2);
    std::atomic<bool> longStepSawStop{false};
    std::atomic<int> begun{0};
    // Step 0 is a long build that polls for a stop, as the image maker's wait does.
    steps.add([&] {
        longStepSawStop = waitFor([&] { return steps.stopping(); });
        return false; // stopped: it fails too, but after the first
    }, [&] { ++begun; });
    steps.add([&] {
        waitFor([&] { return begun.load() == 2; });
        return false;
    }, [&] { ++begun; });
    steps.add([] { return true; }, [&] { ++begun; });
    steps.add([] { return true; }, [&] { ++begun; });
    EXPECT_EQ(steps.run(), 1) << "the failure that came first wins";
    EXPECT_TRUE(longStepSawStop.load());
    EXPECT_EQ(begun.load(), 2);
}

TEST(SideBySide, ACancelBeginsNoFurtherStep)
{
    SideBySide steps(1);
    std::atomic<bool> cancel{false};
    int ran = 0;
    steps.setShouldStop([&] { return cancel.load(); });
    steps.add([&] {
        ++ran;
        cancel = true;
        return true;
    });
    steps.add([&] {
        ++ran;
        return true;
    });
    EXPECT_EQ(steps.run(), -1) << "a cancel is no failure";
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(steps.stopping());
}
