/*
 * Tries each candidate name on one QLibrary in turn; the first that loads wins.
 */
#include "outsidelibrary.h"

#include "process.h"

bool loadOutsideLibrary(QLibrary &library, const QString &baseName)
{
    for (const QString &name : libraryCandidates(baseName)) {
        library.setFileName(name);
        if (library.load())
            return true;
    }
    return false;
}
