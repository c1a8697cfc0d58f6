// Browser bookmarks and launcher hotseat tables of the Default Set page.

#include "page_bookmarks.h"

#include "wrightbench.h"

#include "ui_page_defaultset.h"

void BookmarksPageState::reset()
{
    *this = BookmarksPageState();
}

void Wrightbench::setUpBookmarkTables()
{
    // The tables have no models yet: they and their buttons wait.
    markNotAvailableYet({uiDefault->tableViewBrower, uiDefault->tableViewDesktop, uiDefault->BookmarkAddBtn,
                         uiDefault->BookmarkDelBtn, uiDefault->DestopAddBtn, uiDefault->DestopDelBtn});
    connect(uiDefault->BookmarkAddBtn, &QPushButton::clicked, this, &Wrightbench::handleBookmarkAddBtn);
    connect(uiDefault->BookmarkDelBtn, &QPushButton::clicked, this, &Wrightbench::handleBookmarkDelBtn);
    connect(uiDefault->DestopAddBtn, &QPushButton::clicked, this, &Wrightbench::handleDestopAddBtn);
    connect(uiDefault->DestopDelBtn, &QPushButton::clicked, this, &Wrightbench::handleDestopDelBtn);
    connect(uiDefault->tableViewBrower, &QTableView::doubleClicked, this, &Wrightbench::handleBookmarkDoubleClicked);
    connect(uiDefault->tableViewDesktop, &QTableView::doubleClicked, this, &Wrightbench::handleDesktopDoubleClicked);
}

bool Wrightbench::saveTableChanges()
{
    // not implemented yet: writes bookmark and hotseat cells edited in place; nothing is edited yet.
    return true;
}

void Wrightbench::handleBookmarkDoubleClicked(const QModelIndex &index)
{
    // not implemented yet: marks the bookmarks as edited in place.
    Q_UNUSED(index);
}

void Wrightbench::handleDesktopDoubleClicked(const QModelIndex &index)
{
    // not implemented yet: marks the hotseat as edited in place.
    Q_UNUSED(index);
}

void Wrightbench::handleBookmarkAddBtn()
{
    // not implemented yet: adds a bookmark through the bookmark dialog.
}

void Wrightbench::handleBookmarkDelBtn()
{
    // not implemented yet: deletes the selected bookmark.
}

void Wrightbench::handleDestopAddBtn()
{
    // not implemented yet: adds a hotseat item through the layout dialog.
}

void Wrightbench::handleDestopDelBtn()
{
    // not implemented yet: deletes the selected hotseat item.
}
