/*
 * Loads a shared library by trying, in order, the application's directory, an optional private
 * folder under it, and the bare name left to the system loader; it stops at the first that loads.
 */
#include "outsidelibrary.h"

#include <QCoreApplication>
#include <QStringList>

bool loadOutsideLibrary(QLibrary &library, const QString &baseName)
{
    QStringList candidates;
    // Without an application object, only the bare name is tried.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        candidates << appDir + QLatin1Char('/') + baseName;
#ifdef IMAGEWRIGHT_PRIVATE_LIBDIR
        candidates << appDir + QStringLiteral("/" IMAGEWRIGHT_PRIVATE_LIBDIR "/") + baseName;
#endif
    }
    candidates << baseName;
    for (const QString &name : candidates) {
        library.setFileName(name);
        if (library.load())
            return true;
    }
    return false;
}
