#pragma once
// In-process gzip, with the files the command-line tool would leave:
// "gzip -d X.gz" leaves X, "gzip -9 X" leaves X.gz. Streams in 1 MiB pieces;
// the output appears only when it is complete.

#include <QString>

struct GzipResult
{
    bool ok = false;
    QString error; // what failed, with the file
};

// Decompresses source (a .gz file) into destination; the source stays.
GzipResult gunzipFile(const QString &source, const QString &destination);

// Compresses source into destination (gzip format, level 1 to 9); the source stays.
GzipResult gzipFile(const QString &source, const QString &destination, int level = 9);
