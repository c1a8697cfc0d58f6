#pragma once
// Browser bookmarks and launcher hotseat tables of the Default Set page
// (pages/page_bookmarks.cpp).

#include "android/apkresources.h"

#include <QList>

class QStandardItemModel;

// What the tables keep between their slots. Only page_bookmarks.cpp touches
// it; the frame calls reset() at the start of each unpack.
struct BookmarksPageState
{
    // The tables' models, made once with the window and owned by it.
    QStandardItemModel *bookmarkModel = nullptr; // title, address
    QStandardItemModel *hotseatModel = nullptr;  // package, class, x, y
    // The hotseat as the layout file holds it, one item per table row.
    QList<HotseatItem> hotseat;
    // A cell was opened for editing in place: the pack writes that table back.
    bool bookmarksChanged = false;
    bool hotseatChanged = false;

    // Empties the tables and the list and clears both flags; keeps the models.
    void reset();
};
