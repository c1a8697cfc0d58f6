#pragma once
// Fixtures for the sparse and ext4 tests: small images made by the real tools
// (mke2fs -d, img2simg, debugfs), tree comparison with diff -r, and a builder
// for hand-written sparse images.

#include "core/process.h"
#include "testsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Runs a tool found by findTool with a generous wait; the result for checks.
ProcessResult runTool(const QString &name, const QStringList &args, const QByteArray &input = {});

struct Mke2fsOptions
{
    int blockSize = 4096;
    int inodeSize = 256;
    QString features;   // for -O, e.g. "^64bit,^extent"
    QString type = QStringLiteral("ext4");
    int sizeKiB = 8192;
};

// mke2fs -d tree into a new image file; returns an empty string on success,
// otherwise the tool's output.
QString makeExtImage(const QString &image, const QString &tree, const Mke2fsOptions &options);

// debugfs commands (one per line) run on an image, writable when asked.
// Returns the combined output.
QByteArray debugfs(const QString &image, const QStringList &commands, bool writable = false);

// diff -r of two trees; empty when they are identical, else the differences.
QString diffTrees(const QString &a, const QString &b);

// Writes a tree of every kind the extractor must copy faithfully: nested and
// deep folders, empty, small, 5000-byte and multi-block files, a file with a
// hole, non-ASCII names and files whose names need care (blanks), and
// symbolic links (kSampleLinks lists them as the link list has them).
void writeSampleTree(const QString &root);
extern const char *const kSampleLinks[];

// A hand-written sparse image, chunk by chunk.
struct SparseBuilder
{
    std::uint32_t blockSize = 4096;
    std::uint32_t totalBlocks = 0; // 0: the sum of the chunks' blocks
    std::uint16_t fileHeaderSize = 28;
    std::uint16_t chunkHeaderSize = 12;
    QByteArray chunks;
    std::uint32_t chunkCount = 0;
    std::uint32_t blockSum = 0;

    void raw(const QByteArray &data);                   // data.size() is a multiple of blockSize
    void fill(std::uint32_t blocks, std::uint32_t value);
    void dontCare(std::uint32_t blocks);
    void crc(std::uint32_t value);
    void chunk(std::uint16_t type, std::uint32_t blocks, std::uint32_t totalSize, const QByteArray &payload);
    QByteArray image(std::uint32_t magic = 0xED26FF3Au, std::uint16_t major = 1) const;
};
