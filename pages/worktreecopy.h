#pragma once
// Copies of the user's own folders into the work tree (the Data&&Media page;
// single files go through replaceFileWithCopy of pipeline/worktree.h): each
// one replaces its destination whole, so a copy that fails leaves what was
// there before and no half-made folder.

#include <QString>

// Replaces (or creates) destination by a copy of the folder source (every
// entry, hidden ones included, links as links): the copy is made beside destination
// and swapped in only when it is whole. A destination inside source is
// refused. False with the reason in error.
bool copyFolderWhole(const QString &source, const QString &destination, QString *error);

// Whether path, with its links resolved, is folder itself or lies below it.
// A path that does not exist is judged by its parent folder.
bool isInsideFolder(const QString &path, const QString &folder);
