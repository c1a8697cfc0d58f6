#pragma once
// Package name and launchable activity of an apk, read from the packaging
// tool's badging report without decoding the apk.

#include <QString>

struct ApkInfo
{
    QString packageName;        // package: name='...'
    QString launchableActivity; // launchable-activity: name='...'
};

// The report file, in the current folder; a leftover one is deleted before
// the tool runs, so a failing run never yields stale values.
inline constexpr char kApkInfoReportFile[] = "apkpackageinfo";

// Runs "aapt dump badging APK" with its report written to ./apkpackageinfo
// and fills info (cleared first). Returns 0 when the report could be read
// (missing values are only logged and left empty), -1 otherwise. Blocks for
// up to a minute; calls must not overlap (the report name is fixed).
int getApkPackageInfo(const QString &apkPath, ApkInfo &info);
