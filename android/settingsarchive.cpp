#include "settingsarchive.h"

#include "android/apkresources.h"
#include "android/buildprop.h"
#include "core/archivehelper.h"
#include "core/runlog.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const SettingGroup kGroups[] = {SettingProduct, SettingDefault, SettingPartition};

std::string bootloaderImage(const QString &name)
{
    return QFile::encodeName(level1File(name)).toStdString();
}

// Writes the records over the partition table of an image already open.
bool writeRecords(SettingsFile &file, const PartitionRecords &records)
{
    if (file.writePartitions(records.data(), sizeof(PartitionEntry)) != BL_OK) {
        logError(QString::fromLocal8Bit(file.message()).trimmed());
        return false;
    }
    return true;
}

} // namespace

QString settingFolder()
{
    return QStringLiteral("./tmp/Setting");
}

QString settingDbName(SettingGroup group)
{
    switch (group) {
    case SettingProduct:
        return QStringLiteral("ProductInfoSetting.db");
    case SettingDefault:
        return QStringLiteral("DefaultSetting.db");
    default:
        return QStringLiteral("PartitionSetting.db");
    }
}

QString settingDbPath(SettingGroup group)
{
    return settingFolder() + QLatin1Char('/') + settingDbName(group);
}

bool makeSettingFolder()
{
    return QDir().mkpath(settingFolder());
}

bool exportProductInfoDb()
{
    ProductInfo info;
    info.product = getProduct().value_or(QByteArray());
    info.model = getModel().value_or(QByteArray());
    info.vendor = getVendor().value_or(QByteArray());
    return writeProductInfoDb(info, settingDbPath(SettingProduct)) == 0;
}

DefaultExport exportDefaultSettingDb()
{
    DefaultSettings s;
    s.screenOffTimeout = getScreenOffTimeout();
    s.screenBrightness = getScreenBrightness();
    s.fontSize = getFontSize();
    s.timeFormat = getTimeFormat();
    s.timeZone = QString::fromUtf8(getTimeZone().value_or(QByteArray()));
    s.language = QString::fromUtf8(getLanguage().value_or(QByteArray()));
    s.defaultInputMethod = getDefaultInputMethod();
    s.homePage = getHomePage();
    if (getBookMarks(s.bookmarks) != 0)
        return DefaultExport::NoBookmarks;
    return writeDefaultSettingDb(s, settingDbPath(SettingDefault)) == 0 ? DefaultExport::Done : DefaultExport::WriteFailed;
}

PartitionExport exportPartitionDb()
{
    SettingsFile file;
    if (file.open(bootloaderImage(QStringLiteral("bootloader.PARTITION"))) != BL_OK) {
        logError(QString::fromLocal8Bit(file.message()).trimmed());
        return PartitionExport::CannotOpen;
    }
    // Records the table does not reach stay zero.
    PartitionRecords records{};
    if (file.readPartitions(records.data(), sizeof(PartitionEntry)) != BL_OK)
        logError(QString::fromLocal8Bit(file.message()).trimmed());
    file.close();
    return writePartitionDb(records, settingDbPath(SettingPartition)) == 0 ? PartitionExport::Done
                                                                            : PartitionExport::WriteFailed;
}

bool importProductInfoDb(ProductInfo &info)
{
    if (readProductInfoDb(info, settingDbPath(SettingProduct)) != 0)
        return false;
    setProduct(info.product);
    setModel(info.model);
    setVendor(info.vendor);
    return true;
}

bool importDefaultSettingDb(DefaultSettings &s)
{
    if (readDefaultSettingDb(s, settingDbPath(SettingDefault)) != 0)
        return false;
    // The results of the single setters are not collected: a setting the
    // system lacks stays as it is and the rest still goes in.
    setHomePage(s.homePage);
    setDefaultInputMethod(s.defaultInputMethod);
    setScreenBrightness(s.screenBrightness);
    // A database without a usable font size (no row, or -1 from a system
    // whose scale could not be read) leaves the scale as it is.
    if (hasFontSize() && s.fontSize >= 0 && s.fontSize <= 3)
        setFontSize(s.fontSize);
    setLanguage(s.language.toUtf8());
    setTimeZone(s.timeZone.toUtf8());
    setScreenOffTimeout(s.screenOffTimeout);
    if (hasTimeFormat())
        setTimeFormat(s.timeFormat);
    setBookMarks(s.bookmarks);
    return true;
}

PartitionImport importPartitionDb()
{
    PartitionImport result;
    PartitionRecords records{};
    if (readPartitionDb(records, settingDbPath(SettingPartition)) != 0)
        return result;
    result.read = true;
    SettingsFile file;
    if (file.open(bootloaderImage(QStringLiteral("bootloader.PARTITION"))) != BL_OK) {
        logError(QString::fromLocal8Bit(file.message()).trimmed());
        return result;
    }
    result.opened = true;
    result.step1 = writeRecords(file, records);
    file.close();
    // The DDR image carries the same table.
    if (file.open(bootloaderImage(QStringLiteral("DDR.USB"))) != BL_OK)
        logError(QString::fromLocal8Bit(file.message()).trimmed());
    else
        result.step2 = writeRecords(file, records);
    file.close();
    return result;
}

bool createSettingArchive(const QString &archive, int groups, QString *error)
{
    QStringList files;
    for (SettingGroup g : kGroups) {
        if (!(groups & g))
            continue;
        if (!QFileInfo(settingDbPath(g)).isFile()) {
            *error = QStringLiteral("%1 is missing").arg(settingDbPath(g));
            return false;
        }
        files << settingDbPath(g);
    }
    logInfo(QStringLiteral("Create settings archive %1 from %2").arg(archive, files.join(QLatin1Char(' '))));
    const ArchiveResult r = createZip(archive, files);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    return true;
}

int extractSettingArchive(const QString &archive, QString *error)
{
    // A database left by an earlier run must never pass for one of this archive.
    for (SettingGroup g : kGroups)
        QFile::remove(settingDbPath(g));
    logInfo(QStringLiteral("Extract settings archive %1 into %2").arg(archive, settingFolder()));
    const ArchiveResult r = extractArchive(archive, settingFolder());
    if (!r.ok) {
        *error = r.error.isEmpty() ? QStringLiteral("cannot read %1").arg(archive) : r.error;
        return 0;
    }
    int groups = 0;
    for (SettingGroup g : kGroups) {
        if (QFileInfo(settingDbPath(g)).isFile())
            groups |= g;
    }
    if (groups == 0)
        *error = QStringLiteral("%1 holds none of %2, %3, %4")
                     .arg(archive, settingDbName(SettingProduct), settingDbName(SettingDefault),
                          settingDbName(SettingPartition));
    return groups;
}
