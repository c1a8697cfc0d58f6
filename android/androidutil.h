#pragma once
// Small helpers shared by the Android backend files.

#include <QByteArray>
#include <QString>

// A diagnostic line on standard output (the backend's console trace; nobody
// shows it, the run log holds what matters).
void consoleTrace(const QByteArray &line);

// Whether a file exists and may be read.
bool isReadableFile(const QString &path);

// Reads a whole file; false when it cannot be opened or read.
bool readWholeFile(const QString &path, QByteArray &bytes);

// Replaces a file's contents whole through the output writer (AtomicOutput,
// synced), so a failure never leaves a half-written file.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const QByteArray &bytes);

// Whether any byte is 128 or more.
bool hasHighByte(const QByteArray &bytes);

// The longest prefix of text that encodes in at most maxBytes bytes, cut only
// between whole characters (never inside a surrogate pair or a multi-byte
// sequence). local8Bit chooses the locale's 8-bit encoding instead of UTF-8.
QByteArray encodeWholeCharacters(const QString &text, int maxBytes, bool local8Bit = false);

// Cuts UTF-8 bytes to at most maxBytes, backing off to a character start.
QByteArray truncateUtf8(const QByteArray &utf8, int maxBytes);
