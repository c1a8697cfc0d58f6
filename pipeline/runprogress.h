#pragma once
// RunProgress: what a running unpack or pack is doing, and the request to
// stop it.
//
// The worker names its current stage and counts the units it has done out
// of the stage's total (bytes for images, items for apks and files); the
// front ends (the window's status area, imagewright-cli's progress line)
// read a snapshot whenever they like, from any thread. Cancel sets a flag the
// worker checks at its safe points: between steps, between files, between
// pieces of a large copy, and while it waits for an outside program.
//
// The worker also notes the first cause of a failure it knows in plain
// words, so the error the user sees says why, not only which step failed.

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class RunProgress
{
public:
    enum class Unit { None, Bytes, Items };

    struct Snapshot
    {
        QString stage;          // the current stage's status text, empty before the first
        qint64 done = 0;
        qint64 total = 0;       // 0 when the stage has no measure
        Unit unit = Unit::None;
        int percent = -1;       // 0..100 of the stage, -1 when there is no measure
        qint64 secondsLeft = -1; // estimate for the stage, -1 until one can be made
        quint64 stageNumber = 0; // counts the stages begun: tells two stages of one text apart
    };

    // Told, on the worker's thread, of every new stage and every change of
    // the whole percentage, with the snapshot of that moment (at most about a
    // hundred calls a stage). Set it before the worker starts.
    using Listener = std::function<void(const Snapshot &)>;
    void setListener(Listener listener) { notify = std::move(listener); }

    // A new stage: its name, how many units it will take (0 when unknown).
    void beginStage(const QString &name, qint64 total = 0, Unit unit = Unit::None);
    // The measure of the current stage, once the worker knows it.
    void setMeasure(qint64 total, Unit unit);
    // Units done in the current stage (setDone) or done since the last call (advance).
    void setDone(qint64 done);
    void advance(qint64 units);
    Snapshot snapshot() const;

    // From any thread (and from a signal handler: a lock-free store): ask
    // the worker to stop at its next safe point.
    void cancel() { cancelRequested.store(true); }
    bool isCancelled() const { return cancelRequested.load(); }
    // For the worker: true once a cancel was asked; the first time it also
    // logs "cancelled" and sets *first, so the worker reports it once.
    bool stopHere(bool *first);

    // The first cause of a failure noted since the last takeCause() (later
    // ones are ignored: the first one is why the step failed). A front end
    // takes it when it shows the error.
    void noteCause(const QString &cause);
    // Logs why a step failed and notes it as the cause.
    void logCause(const QString &cause);
    QString takeCause();

    // Clears everything for a new run.
    void reset();

private:
    Snapshot snapshotLocked() const;
    // Tells the listener when the percentage is no longer the one it was told.
    void changed();

    Listener notify;
    int toldPercent = -2;
    mutable QMutex mutex;
    QString stageName;
    qint64 stageDone = 0;
    quint64 stageNumber = 0;
    qint64 stageTotal = 0;
    Unit stageUnit = Unit::None;
    QElapsedTimer stageClock;
    QString firstCause;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> cancelReported{false};
};

// The text a front end shows for a snapshot: "Stage 42%", with the time left
// when there is an estimate ("about 1 min 5 s left"). Untranslated; the window
// composes its own.
QString progressLine(const RunProgress::Snapshot &s);

// The last snapshot a front end showed, for one that shows snapshots taken on
// two threads (the worker's listener, a loop keeping the time left current):
// each is taken a moment before it is shown, so an older one can come after a
// newer one and would move the percentage back. Not thread-safe: used under
// the front end's own lock.
class ShownProgress
{
public:
    // True, and s remembered, unless s is older than the last one taken: of
    // an earlier stage, or of the same stage with fewer units done.
    bool take(const RunProgress::Snapshot &s)
    {
        if (s.stageNumber < stage || (s.stageNumber == stage && s.done < done))
            return false;
        stage = s.stageNumber;
        done = s.done;
        return true;
    }

private:
    quint64 stage = 0;
    qint64 done = -1;
};
// Seconds as "1 h 2 min", "3 min 5 s" or "12 s".
QString durationText(qint64 seconds);
