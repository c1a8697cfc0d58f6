#pragma once
// Steps of an unpack or a pack that do not depend on each other (one
// partition each), run side by side on at most one thread per processor.
//
// The steps are started in list order as threads come free; the calling
// thread runs steps too. Each step's begin() (its status text, its first log
// line) is called under one lock in list order, so the front ends see the
// steps begin in the order they are listed whichever thread runs them.
//
// The first step that fails stops the run: stopping() turns true, no step
// that has not begun begins, and a step that waits for an outside program
// asks stopping() to kill it (as it asks for a cancel). The same happens when
// shouldStop() (the user's cancel) turns true. runSideBySide returns once
// every step that began has ended.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class SideBySide
{
public:
    struct Step
    {
        std::function<void()> begin; // optional: status text and log line, in list order
        std::function<bool()> run;   // false: the step failed (it noted why)
    };

    // jobs: threads at most; 0 one per processor.
    explicit SideBySide(int jobs = 0);

    void add(std::function<bool()> run, std::function<void()> begin = {});
    // Asked before each step begins: true stops the run (a cancel).
    void setShouldStop(std::function<bool()> shouldStop) { stopRequested = std::move(shouldStop); }

    // Runs the steps; the index of the step that failed first, -1 when none
    // did (a stop by shouldStop is no failure: check the cancel after).
    int run();

    // True once a step failed or shouldStop() said so: the steps still
    // running stop at their next safe point. Safe from any thread.
    bool stopping() const { return failedFirst.load() >= 0 || stopSeen.load(); }

    std::size_t size() const { return steps.size(); }

private:
    void work();

    int jobs;
    std::vector<Step> steps;
    std::function<bool()> stopRequested;
    std::atomic<int> failedFirst{-1};
    std::atomic<bool> stopSeen{false};
    std::mutex beginLock;
    std::size_t next = 0; // guarded by beginLock
};
