// A package entry larger than 4 GiB: 64-bit sizes and offsets all the way
// through pack, check, list and unpack.

#include "outside/orvimagepack/orvimagepack.h"
#include "outside/orvimagepack/package.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(PackageLarge, EntryJustOver4GiB)
{
    QTemporaryDir dir(QDir::currentPath() + "/large-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    // big = 2^32 + 4097 = 4294971393 bytes, so the size does not fit in 32 bits and the end of the
    // file is not on a 4096-byte boundary.
    const qint64 big = (qint64(1) << 32) + 4097;
    {
        // A sparse file with marks at the start, around 4 GiB and at the end.
        QFile f(dir.filePath("system.PARTITION"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize lengthens the file without writing the bytes in between, so everything outside
        // the marks reads back as zeros.
        ASSERT_TRUE(f.resize(big));
        // The mark at 2^32 − 3 covers bytes 4294967293 to 4294967297, which crosses the 4 GiB
        // boundary. The mark at big − 5 holds the last five bytes.
        for (qint64 at : {qint64(0), (qint64(1) << 32) - 3, big - 5}) {
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write("MARK!"), 5);
        }
    }
    writeFile(dir.filePath("tail.bin"), "after the big one");
    writeFile(dir.filePath("image.cfg"), "[LIST_NORMAL]\r\n"
                                         "file=\"system.PARTITION\" main_type=\"PARTITION\" sub_type=\"system\"\r\n"
                                         "file=\"tail.bin\" main_type=\"bin\" sub_type=\"tail\"\r\n");
    const std::string pkg = dir.filePath("big.img").toStdString();
    COrvImagePack lib;
    ASSERT_EQ(lib.OrvImg_pack(dir.filePath("image.cfg").toStdString().c_str(), dir.path().toStdString().c_str(),
                              pkg.c_str(), 2),
              0)
        << lib.lastError();
    EXPECT_EQ(lib.OrvImg_check(pkg.c_str()), 0) << lib.lastError();

    orvpkg::FileSource source;
    std::string why;
    ASSERT_TRUE(source.open(pkg, why));
    orvpkg::PackageReader reader;
    ASSERT_EQ(reader.open(source), 0) << reader.error();
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(qint64(reader.entries()[0].size), big);
    // The second entry comes after the big one, so its offset lies past 4 GiB. It must still start
    // on a 4096-byte boundary.
    EXPECT_GT(reader.entries()[1].offset, uint64_t(1) << 32);
    EXPECT_EQ(reader.entries()[1].offset % 4096, 0u);

    // Unpack the package, then compare the big file at its marks and in size.
    QFile::remove(dir.filePath("system.PARTITION"));
    const QString out = dir.filePath("out");
    ASSERT_EQ(lib.OrvImg_unpack(pkg.c_str(), out.toStdString().c_str()), 0) << lib.lastError();
    QFile::remove(QString::fromStdString(pkg));
    QFile f(out + "/system.PARTITION");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), big);
    for (qint64 at : {qint64(0), (qint64(1) << 32) - 3, big - 5}) {
        ASSERT_TRUE(f.seek(at));
        EXPECT_EQ(f.read(5), QByteArray("MARK!")) << at;
    }
    // At 2 GiB, between two marks, the unpacked file must hold zeros, as the source did there.
    ASSERT_TRUE(f.seek(qint64(1) << 31));
    EXPECT_EQ(f.read(4), QByteArray(4, '\0'));
    EXPECT_EQ(readFile(out + "/tail.bin"), QByteArray("after the big one"));
}
