#pragma once
// Browser bookmarks and launcher hotseat tables of the Default Set page
// (pages/page_bookmarks.cpp).

// What the tables keep between their slots (their models, the edits not yet
// written). Only page_bookmarks.cpp touches it; the frame calls reset() at
// the start of each unpack.
struct BookmarksPageState
{
    void reset();
};
