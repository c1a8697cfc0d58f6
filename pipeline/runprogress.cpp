/*
 * Progress and cancel state shared between a worker and its readers, with every field behind one
 * mutex. The worker's setters update the stage and then call changed(), which passes a snapshot to
 * notify only when the whole-number percentage differs from the last one reported. Snapshots
 * derive the percentage and an estimate of the seconds left. stopHere reports the first cancel
 * once, noteCause keeps only the first cause until takeCause clears it, and two free functions
 * format a snapshot as text.
 */
#include "runprogress.h"

#include "core/runlog.h"

#include <QMutexLocker>

#include <utility>

void RunProgress::beginStage(const QString &name, qint64 total, Unit unit)
{
    {
        QMutexLocker lock(&mutex);
        stageName = name;
        ++stageNumber;
        stageDone = 0;
        // A total of zero or less means the stage has no measure, and its unit is forced to None.
        stageTotal = total > 0 ? total : 0;
        stageUnit = stageTotal > 0 ? unit : Unit::None;
        stageClock.start();
        toldPercent = -2; // a new stage is always told
    }
    // changed() takes the mutex itself, so it runs only after the locked scope has closed.
    changed();
}

void RunProgress::setMeasure(qint64 total, Unit unit)
{
    {
        QMutexLocker lock(&mutex);
        stageTotal = total > 0 ? total : 0;
        stageUnit = stageTotal > 0 ? unit : Unit::None;
    }
    changed();
}

void RunProgress::setDone(qint64 done)
{
    {
        QMutexLocker lock(&mutex);
        stageDone = done < 0 ? 0 : done;
    }
    changed();
}

void RunProgress::advance(qint64 units)
{
    {
        QMutexLocker lock(&mutex);
        if (units > 0)
            stageDone += units;
    }
    changed();
}

void RunProgress::changed()
{
    if (!notify)
        return;
    Snapshot now;
    {
        QMutexLocker lock(&mutex);
        now = snapshotLocked();
        // Progress reports only whole-percent steps: with a total of 1000, done moving from 5 to 9
        // stays at 0% and is not reported. notify runs outside the lock, so it may call
        // snapshot().
        if (now.percent == toldPercent)
            return;
        toldPercent = now.percent;
    }
    notify(now);
}

RunProgress::Snapshot RunProgress::snapshot() const
{
    QMutexLocker lock(&mutex);
    return snapshotLocked();
}

RunProgress::Snapshot RunProgress::snapshotLocked() const
{
    Snapshot s;
    s.stage = stageName;
    s.stageNumber = stageNumber;
    s.done = stageDone;
    s.total = stageTotal;
    s.unit = stageUnit;
    if (stageTotal > 0) {
        const qint64 done = qMin(stageDone, stageTotal);
        // Done is clamped to the total, so overshooting still reads 100; for example, 250 of 1000
        // gives 25.
        s.percent = int(done * 100 / stageTotal);
        // Two seconds and some work done make a rate worth extrapolating.
        const qint64 elapsedMs = stageClock.isValid() ? stageClock.elapsed() : 0;
        if (done > 0 && done < stageTotal && elapsedMs >= 2000) {
            const double rate = double(done) / double(elapsedMs);
            // For example, 250 units in 5000 ms is 0.05 per ms, so the 750 left take 15000 ms, or
            // 15 s; the +0.5 rounds to the nearest second.
            s.secondsLeft = qint64(double(stageTotal - done) / rate / 1000.0 + 0.5);
        } else if (done >= stageTotal) {
            s.secondsLeft = 0;
        }
    }
    return s;
}

void RunProgress::noteCause(const QString &cause)
{
    QMutexLocker lock(&mutex);
    // Later causes are ignored until takeCause empties the slot.
    if (firstCause.isEmpty())
        firstCause = cause.trimmed();
}

void RunProgress::logCause(const QString &cause)
{
    logInfo(cause);
    noteCause(cause);
}

bool RunProgress::stopHere(bool *first)
{
    *first = false;
    if (!isCancelled())
        return false;
    // The exchange lets exactly one caller, even across threads, log the cancel and get *first set
    // to true.
    if (!cancelReported.exchange(true)) {
        logInfo(QStringLiteral("cancelled"));
        *first = true;
    }
    return true;
}

QString RunProgress::takeCause()
{
    QMutexLocker lock(&mutex);
    return std::exchange(firstCause, QString());
}

void RunProgress::reset()
{
    QMutexLocker lock(&mutex);
    stageName.clear();
    stageDone = stageTotal = 0;
    stageUnit = Unit::None;
    stageClock.invalidate();
    firstCause.clear();
    toldPercent = -2;
    cancelRequested.store(false);
    cancelReported.store(false);
}

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds gives "1 h 2 min" and 75 gives "1 min 15 s"; seconds are dropped once the time
    // reaches an hour.
    if (seconds >= 3600)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 s").arg(seconds);
}

QString progressLine(const RunProgress::Snapshot &s)
{
    // A stage "Packing..." at 40% with 15 s left becomes "Packing 40%, about 15 s left". A
    // negative percent or no estimate leaves its part out.
    QString line = s.stage.trimmed();
    if (line.endsWith(QLatin1String("...")))
        line.chop(3);
    line = line.trimmed();
    if (s.percent >= 0)
        line += QStringLiteral(" %1%").arg(s.percent);
    if (s.secondsLeft > 0)
        line += QStringLiteral(", about %1 left").arg(durationText(s.secondsLeft));
    return line;
}
