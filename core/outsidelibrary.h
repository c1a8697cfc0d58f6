#pragma once
// Loading one of the libraries the program loads at run time (libmkfatimg,
// libUpdate) by its base name.

#include <QLibrary>
#include <QString>

// Loads baseName ("mkfatimg" loads libmkfatimg.so) into library: beside the
// program first, then where an installation keeps its private libraries,
// then from the system's library path. On failure the library's
// errorString() says why.
bool loadOutsideLibrary(QLibrary &library, const QString &baseName);
