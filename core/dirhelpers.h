#pragma once
// Folder helpers for the work tree. Relative paths mean the working directory.
// None of them follows a symbolic link out of the tree it works on.

#include <QDir>
#include <QString>

// Removes a whole tree, read-only entries included. Always returns true; a
// missing folder is simply not there afterwards.
bool removeDirByShell(const QString &path);

// Removes the non-hidden entries of a tree (read-only files made writable
// first), then the folder and the parents that become empty.
void removeDirTree(const QString &path);

// Deletes every non-hidden, writable file and every link in a tree; folders
// and read-only files stay.
void clearDirFiles(const QString &path);

// Copies every entry of source, hidden ones included, into destination (created when
// missing). Each file is written through the output writer with the source's
// permission bits. With replace, existing files are replaced whole (a failed
// copy leaves the old one); without, an existing file ends the copy with
// false. A missing source gives an empty
// destination.
bool copyDirTree(const QString &source, const QString &destination, bool replace);

// Whether the folder holds an entry named exactly name.
bool dirHasEntry(const QDir &dir, const QString &name);

// Index of the first character that is not a blank, tab or line feed; 0 when
// there is none.
int firstNonBlankIndex(const QString &text);
