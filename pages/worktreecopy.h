#pragma once
// Copies of the user's own files and folders into the work tree (the System
// APK and Data&&Media pages): each one replaces its destination whole, so a
// copy that fails leaves what was there before and no half-written file.

#include <QString>

// Replaces (or creates) destination by a copy of the file source, with the
// source's permission bits. False with the reason in error.
bool copyFileWhole(const QString &source, const QString &destination, QString *error);

// Replaces (or creates) destination by a copy of the folder source (its
// non-hidden entries, links as links): the copy is made beside destination
// and swapped in only when it is whole. A destination inside source is
// refused. False with the reason in error.
bool copyFolderWhole(const QString &source, const QString &destination, QString *error);

// Whether path, with its links resolved, is folder itself or lies below it.
// A path that does not exist is judged by its parent folder.
bool isInsideFolder(const QString &path, const QString &folder);
