#pragma once
// A main window in a fresh workspace whose work tree holds bootloader and
// DDR images made by the image writer.

#include "bootfixtures.h"
#include "guitesting.h"
#include "testsupport.h"

#include <QFile>

#include <utility>

inline const QString kBoot = QStringLiteral("tmp/level1/bootloader.PARTITION");
inline const QString kDdrUsb = QStringLiteral("tmp/level1/DDR.USB");
constexpr qsizetype kTable = 0x800; // the writer's partition table offset
constexpr qsizetype kDdrAt = 0x600; // the writer's DDR settings offset

class BootPageTest : public ::testing::Test
{
protected:
    // Chip 36, DDR version 2, system / cache / data (all ones).
    static BootImagePlan bootPlan()
    {
        BootImagePlan imagePlan;
        imagePlan.partitions = threeRowTable();
        return imagePlan;
    }

    // Writes bootloader.PARTITION and DDR.USB (same block and table, other
    // filler); returns their bytes.
    std::pair<QByteArray, QByteArray> writeBootImages(BootImagePlan imagePlan = bootPlan())
    {
        imagePlan.filler_seed = 1;
        const QByteArray boot = bootImageBytes(imagePlan);
        imagePlan.filler_seed = 2;
        const QByteArray ddr = bootImageBytes(imagePlan);
        EXPECT_TRUE(writeFile(kBoot, boot));
        EXPECT_TRUE(writeFile(kDdrUsb, ddr));
        return {boot, ddr};
    }

    // A file of the given size whose blocks are never written.
    static void makeSparseFile(const QString &path, qint64 size)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }

    TempWorkspace ws;
    std::unique_ptr<Wrightbench> window = makeInitializedWindow();
};
