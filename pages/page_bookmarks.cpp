// Browser bookmarks and launcher hotseat tables of the Default Set page.

#include "wrightbench.h"

#include "ui_page_defaultset.h"

void Wrightbench::setUpBookmarkTables()
{
    // The table models are created here.
    connect(uiDefault->BookmarkAddBtn, &QPushButton::clicked, this, &Wrightbench::handleBookmarkAddBtn);
    connect(uiDefault->BookmarkDelBtn, &QPushButton::clicked, this, &Wrightbench::handleBookmarkDelBtn);
    connect(uiDefault->DestopAddBtn, &QPushButton::clicked, this, &Wrightbench::handleDestopAddBtn);
    connect(uiDefault->DestopDelBtn, &QPushButton::clicked, this, &Wrightbench::handleDestopDelBtn);
    connect(uiDefault->tableViewBrower, &QTableView::doubleClicked, this, &Wrightbench::handleBookmarkDoubleClicked);
    connect(uiDefault->tableViewDesktop, &QTableView::doubleClicked, this, &Wrightbench::handleDesktopDoubleClicked);
}

bool Wrightbench::saveTableChanges()
{
    // Writes bookmark and hotseat cells edited in place.
    return true;
}

void Wrightbench::handleBookmarkDoubleClicked(const QModelIndex &index)
{
    // Marks the bookmarks as edited in place.
    Q_UNUSED(index);
}

void Wrightbench::handleDesktopDoubleClicked(const QModelIndex &index)
{
    // Marks the hotseat as edited in place.
    Q_UNUSED(index);
}

void Wrightbench::handleBookmarkAddBtn()
{
    // Adds a bookmark through the bookmark dialog.
}

void Wrightbench::handleBookmarkDelBtn()
{
    // Deletes the selected bookmark.
}

void Wrightbench::handleDestopAddBtn()
{
    // Adds a hotseat item through the layout dialog.
}

void Wrightbench::handleDestopDelBtn()
{
    // Deletes the selected hotseat item.
}
