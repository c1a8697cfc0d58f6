#include "singleinstance.h"

#include <QDir>
#include <QStandardPaths>

std::unique_ptr<QLockFile> acquireSingleInstance()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    auto lock = std::make_unique<QLockFile>(dir + QStringLiteral("/imagewright.lock"));
    // Never treat a live holder's lock as stale by age; a dead holder's lock
    // is recognised by its process id and taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}
