#pragma once
// Opening a folder or a document in the desktop's file manager.

#include <QString>

// Opens path (relative paths mean the workspace) with the desktop's handler
// and returns at once; whether it opened is not reported.
void openInFileManager(const QString &path);
