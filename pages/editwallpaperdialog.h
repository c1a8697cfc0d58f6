#pragma once
// The wallpaper dialog of the Product Info page: lists the launcher's
// wallpapers (system ones and those added here), adds a picture as a new
// user wallpaper with its thumbnail, deletes one, and makes one the
// framework's default wallpaper.
//
// The launcher keeps its wallpapers in a folder of JPEG files named in the
// "wallpapers" string-array of an arrays.xml. Which folder and arrays.xml
// apply depends on the display's smallest side and the smallest-width
// values of the configuration item "Android_SWDP".

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Appends an item holding name to the "wallpapers" string-array of the
// arrays.xml at path (creating the array inside the first resources element
// when there is none) and rewrites the file; true without a write when the
// name is listed already. False when the file cannot be parsed, has no
// resources element, or cannot be written.
bool addWallpaperItem(const QString &arraysXml, const QString &name);

// Removes the first item of that array whose text is name and rewrites the
// file; true without a write when there is none. False when the file cannot
// be parsed or written.
bool removeWallpaperItem(const QString &arraysXml, const QString &name);

// Writes the picture at source to destination in the format destination's
// name says (a JPEG chosen as "default_wallpaper.png" is written as PNG);
// a picture already in that format is copied byte for byte. Through a file
// beside destination, so a failure leaves it as it was. False with the
// reason in error.
bool writeImageAs(const QString &source, const QString &destination, QString *error);

class EditWallpaperDialog : public QDialog
{
    Q_OBJECT

public:
    struct Location
    {
        QString folder;    // wallpaper folder, relative to the apk root, ending in "/"
        QString arraysXml; // relative to the apk root
    };

    EditWallpaperDialog();

    // The location for this display: false when its size is unknown.
    bool GetSWDPIndexFromResolution(int &index);
    void GetSysAndUserBackground(QStringList &systemPaths, QStringList &userPaths);
    void refreshWallpaperList();
    // One location per smallest-width value, then the default one; built on
    // first use and kept for the dialog's life.
    const QList<Location> &wallpaperLocations();
    // The apk root the locations are relative to.
    static QString apkFolder();

    // A user wallpaper's name: this prefix and a number from 1.
    static constexpr const char *kUserPrefix = "orvwallpaper_cus_";
    static constexpr int kMaxUserWallpapers = 10000;

signals:
    void ChangeDefWallpaper();

public slots:
    void handleBtn_AddWallpaper();
    void handleBtn_DeleteWallpaper();
    void handleBtn_SetDefaultWallpaper();

private:
    bool getScreenResolution();
    void readSmallestWidths();

    QListWidget *listWidget_BKGround;
    QPushButton *pushButton_Add;
    QPushButton *pushButton_Delete;
    QPushButton *pushButton_SetDefaultWallpaper;
    QLabel *label;
    QLineEdit *lineEdit_DefWallpaper;

    int screenWidth = 0;
    int screenHeight = 0;
    QList<int> smallestWidths;
    QList<Location> locations;
    bool locationsBuilt = false;
};
