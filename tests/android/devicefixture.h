#pragma once
// A device for the adb tests: a folder laid out like the device's file system
// and a stand-in adb on PATH whose "pull DEVICE_PATH FOLDER" copies from it
// (and fails with status 1 for a file the folder lacks).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class StandInAdb
{
public:
    // Makes the script beside root and puts its folder first on PATH.
    explicit StandInAdb(const QString &root);
    ~StandInAdb();
    QString root() const { return rootFolder; }

private:
    QString rootFolder;
    QByteArray previousPath;
};

struct DeviceLayout
{
    QByteArray fontScale = "1.0";
    bool browserPreferences = true;
    bool properties = true;
    QList<QPair<QByteArray, QByteArray>> bookmarks = {{"Bookmarks", ""}, {"Home", "http://home/"}};

    // Writes the device's settings and browser databases, preference file and
    // property files below root.
    void write(const QString &root) const;
};
