#pragma once
// Opening a folder or a document with the desktop's handler (a file manager,
// a browser for the user guide, an archive tool for a downloaded update).
// Every such opening of the program goes through openInFileManager, so tests
// can put a recorder in place of the desktop.

#include <QString>

#include <functional>

// Opens path (relative paths mean the workspace) with the desktop's handler
// and returns at once; whether it opened is not reported.
void openInFileManager(const QString &path);

// What openInFileManager hands the absolute path to. Setting one returns the
// previous; an empty function puts the desktop's handler back.
using FileOpener = std::function<void(const QString &absolutePath)>;
FileOpener setFileOpener(FileOpener opener);
