#pragma once
// The settings databases of a settings archive: the product information, the
// default settings with the browser bookmarks, and the partition table, each
// in its own SQLite file. Every value goes into its statement as a bound
// parameter, so quotes and any other text are stored as they stand.
//
// Each writer replaces its file; each reader takes the rows by their name
// column. Both return 0 on success and -1 on failure; every failure is
// logged, none is shown.

#include "android/apkresources.h"
#include "bootloader/ascsetting.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

struct ProductInfo
{
    QByteArray product;
    QByteArray model;
    QByteArray vendor;
};

struct DefaultSettings
{
    int screenOffTimeout = 0;   // milliseconds
    int screenBrightness = 0;
    int fontSize = -1;          // the index 0..3, -1 when unreadable
    QString timeFormat;         // "12" or "24"
    QString timeZone;           // "Europe/Berlin"
    QString language;           // "en_US"
    QString defaultInputMethod; // package/service
    QString homePage;
    QList<BookMark> bookmarks;
};

using PartitionRecords = std::array<PartitionEntry, kMaxPartitions>;

int writeProductInfoDb(const ProductInfo &info, const QString &path);
// No rows at all: -1.
int readProductInfoDb(ProductInfo &info, const QString &path);

// A row that cannot be inserted is logged and the rest still written; a
// bookmark that cannot be inserted ends the write with -1.
int writeDefaultSettingDb(const DefaultSettings &settings, const QString &path);
// -1 without system rows or without a readable bookmark table; an empty
// bookmark table gives an empty list. A number row that is not a decimal
// number (of the field's range) is named in *invalid ("FontSize='abc'", the
// first such row) and read as its absent value: a missing ScreenOffTimeout
// reads 0, a missing ScreenBrightness or FontSize -1.
int readDefaultSettingDb(DefaultSettings &settings, const QString &path, QString *invalid = nullptr);

int writePartitionDb(const PartitionRecords &records, const QString &path);
// -1 when any of the 16 tables is missing or empty. A Size, Offset or Flag
// that is not an unsigned decimal number of its field's width, or a name
// longer than 16 bytes, is named in *invalid ("Partition3: Size='abc'", the
// first one) and read as 0.
int readPartitionDb(PartitionRecords &records, const QString &path, QString *invalid = nullptr);
