#pragma once
// System APK page (pages/page_systemapk.cpp): the apks of the unpacked system
// partition's system/app folder, with adding, replacing and deleting.

class QStandardItemModel;

// What the page keeps between its slots. Only page_systemapk.cpp touches it;
// the frame calls reset() at the start of each unpack.
struct SystemApkPageState
{
    // The apk list shown in tableViewSystemAPK: column 0 the icon and the
    // file name (with the apk's path in the work tree as its user data),
    // column 1 the size. Owned by the window, made once; reset() empties it,
    // so one package's list never shows beside another's tree.
    QStandardItemModel *model = nullptr;

    void reset();
};
