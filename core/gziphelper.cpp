/*
 * Converts between a plain file and gzip format with zlib, reading through QFile in 1 MiB chunks
 * and writing through an AtomicOutput that is committed only after the last chunk. gunzipFile
 * inflates member after member until the data stops starting with the gzip magic, and fails when
 * input ends inside a member. gzipFile deflates chunk by chunk and finishes the stream once the
 * source is exhausted. Every failure is logged and returned through fail.
 */
#include "gziphelper.h"

#include "runlog.h"

#include "imageformats/atomicoutput.h"

#include <QFile>

#include <zlib.h>

namespace {

// 1 << 20 = 1048576 bytes, the size of both the input and the output buffer.
constexpr qint64 kChunk = 1 << 20;

GzipResult fail(const QString &text)
{
    logInfo(text);
    return {false, text};
}

} // namespace

GzipResult gunzipFile(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read ") + source);
    AtomicOutput out;
    std::string why;
    if (!out.open(QFile::encodeName(destination).toStdString(), why))
        return fail(QStringLiteral("Cannot write %1: %2").arg(destination, QString::fromLocal8Bit(why.c_str())));

    z_stream zs{};
    // 16 + MAX_WBITS: gzip header and trailer, checked.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return fail(QStringLiteral("Cannot start decompression of ") + source);
    QByteArray inBuf(kChunk, Qt::Uninitialized);
    QByteArray outBuf(kChunk, Qt::Uninitialized);
    bool eof = false;
    bool ended = false; // the last member ended cleanly
    auto refill = [&]() -> bool {
        const qint64 n = in.read(inBuf.data(), kChunk);
        if (n < 0)
            return false;
        // A zero-byte read marks the end of input, after which the loop stops refilling.
        eof = n == 0;
        zs.next_in = reinterpret_cast<Bytef *>(inBuf.data());
        zs.avail_in = uInt(n);
        return true;
    };
    while (true) {
        if (zs.avail_in == 0 && !eof && !refill()) {
            inflateEnd(&zs);
            return fail(QStringLiteral("Cannot read ") + source);
        }
        zs.next_out = reinterpret_cast<Bytef *>(outBuf.data());
        zs.avail_out = uInt(kChunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR is not among these: it only means no progress, and the end-of-input check
        // below turns that case into a truncation failure.
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            inflateEnd(&zs);
            return fail(QStringLiteral("%1 is not a valid gzip file (%2)").arg(source, QString::fromLatin1(zs.msg ? zs.msg : "")));
        }
        const qint64 produced = kChunk - zs.avail_out;
        if (produced > 0 && !out.write(outBuf.constData(), std::size_t(produced))) {
            inflateEnd(&zs);
            return fail(QStringLiteral("Cannot write ") + destination);
        }
        if (rc == Z_STREAM_END) {
            ended = true;
            // The next member's magic may lie in the following chunk, so the buffer is refilled
            // before the two bytes are tested.
            if (zs.avail_in == 0 && !eof && !refill()) {
                inflateEnd(&zs);
                return fail(QStringLiteral("Cannot read ") + source);
            }
            // Another member follows only when the gzip magic does; anything
            // else after a complete member is ignored, as gzip itself does.
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b)
                break;
            // The reset keeps the gzip window setting and starts the next member, whose output is
            // appended to the same destination.
            inflateReset(&zs);
            ended = false;
            continue;
        }
        if (produced == 0 && zs.avail_in == 0 && eof)
            break; // input ended inside a member
    }
    inflateEnd(&zs);
    // Example: a file cut off inside its only member reaches eof with ended still false and fails
    // here, so commit is never reached.
    if (!ended)
        return fail(source + QStringLiteral(" is truncated or not a gzip file"));
    if (!out.commit(why))
        return fail(QStringLiteral("Cannot write %1: %2").arg(destination, QString::fromLocal8Bit(why.c_str())));
    return {true, {}};
}

GzipResult gzipFile(const QString &source, const QString &destination, int level)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read ") + source);
    AtomicOutput out;
    std::string why;
    if (!out.open(QFile::encodeName(destination).toStdString(), why))
        return fail(QStringLiteral("Cannot write %1: %2").arg(destination, QString::fromLocal8Bit(why.c_str())));

    z_stream zs{};
    // Window bits 16 + MAX_WBITS write a gzip header and trailer; memory level 9 is the largest
    // zlib accepts.
    if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(QStringLiteral("Cannot start compression of ") + source);
    QByteArray inBuf(kChunk, Qt::Uninitialized);
    QByteArray outBuf(kChunk, Qt::Uninitialized);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 n = in.read(inBuf.data(), kChunk);
        if (n < 0) {
            deflateEnd(&zs);
            return fail(QStringLiteral("Cannot read ") + source);
        }
        // atEnd after the read chooses Z_FINISH, so a 2 MiB source finishes with its second chunk,
        // and an empty source makes one Z_FINISH call with no input, giving an empty gzip member.
        flush = in.atEnd() ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef *>(inBuf.data());
        zs.avail_in = uInt(n);
        do {
            zs.next_out = reinterpret_cast<Bytef *>(outBuf.data());
            zs.avail_out = uInt(kChunk);
            deflate(&zs, flush);
            const qint64 produced = kChunk - zs.avail_out;
            if (produced > 0 && !out.write(outBuf.constData(), std::size_t(produced))) {
                deflateEnd(&zs);
                return fail(QStringLiteral("Cannot write ") + destination);
            }
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    if (!out.commit(why))
        return fail(QStringLiteral("Cannot write %1: %2").arg(destination, QString::fromLocal8Bit(why.c_str())));
    return {true, {}};
}
