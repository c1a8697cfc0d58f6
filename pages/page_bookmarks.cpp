// Browser bookmarks and launcher hotseat tables of the Default Set page.

#include "page_bookmarks.h"

#include "wrightbench.h"

#include "android/androidutil.h"
#include "core/runlog.h"
#include "messageboxes.h"
#include "tabledialogs.h"

#include "ui_page_defaultset.h"

#include <QHeaderView>
#include <QStandardItemModel>

namespace {

// Makes one item per text, in the given order. The model takes ownership of the items once the row
// is appended.
QList<QStandardItem *> rowOf(const QStringList &texts)
{
    QList<QStandardItem *> row;
    for (const QString &text : texts)
        row << new QStandardItem(text);
    return row;
}

// Reads a missing item (a row or column past the model's end) as empty text, so the callers never
// dereference null.
QString cell(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model->item(row, column);
    return item ? item->text() : QString();
}

// Parses the trimmed text as decimal. Anything that does not parse, such as "" or "12a", gives 0,
// so a bad x or y is written to the layout as 0.
int cellNumber(const QStandardItemModel *model, int row, int column)
{
    bool ok = false;
    const int v = cell(model, row, column).trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// A bookmark as the browser file keeps it: the title in the locale's 8-bit
// encoding, both cut between whole characters to their limits.
BookMark bookmarkOf(const QString &title, const QString &url)
{
    return BookMark{encodeWholeCharacters(title, kBookMarkTitleMaxBytes, true),
                    encodeWholeCharacters(url, kBookMarkUrlMaxBytes, true)};
}

// The cells follow the hotseat model's column order: package, class, x, y. The item's screen is
// not shown.
QList<QStandardItem *> hotseatRow(const HotseatItem &item)
{
    return rowOf({item.packageName, item.className, QString::number(item.x), QString::number(item.y)});
}

} // namespace

// The null checks let reset() run before setUpBookmarkTables() has made the models; the models
// themselves are kept.
void BookmarksPageState::reset()
{
    if (bookmarkModel)
        bookmarkModel->removeRows(0, bookmarkModel->rowCount());
    if (hotseatModel)
        hotseatModel->removeRows(0, hotseatModel->rowCount());
    hotseat.clear();
    bookmarksChanged = false;
    hotseatChanged = false;
}

// The models take the window as parent, so they live as long as it does. reset() only empties
// their rows.
void Wrightbench::setUpBookmarkTables()
{
    BookmarksPageState &page = *bookmarksPage;
    page.bookmarkModel = new QStandardItemModel(0, 2, this);
    page.hotseatModel = new QStandardItemModel(0, 4, this);
    uiDefault->tableViewBrower->setModel(page.bookmarkModel);
    uiDefault->tableViewDesktop->setModel(page.hotseatModel);
    // This call needs both models, so it comes after they are made.
    setTableHeaderLabels();
    const int bookmarkWidths[] = {130, 270};
    for (int c = 0; c < 2; ++c)
        uiDefault->tableViewBrower->setColumnWidth(c, bookmarkWidths[c]);
    const int hotseatWidths[] = {155, 220, 40, 40};
    for (int c = 0; c < 4; ++c)
        uiDefault->tableViewDesktop->setColumnWidth(c, hotseatWidths[c]);
    // The address and the class name take the room a larger window gives.
    uiDefault->tableViewBrower->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    uiDefault->tableViewDesktop->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // A cell opens for editing only on a double click, which marks the table
    // to be written back by the pack: no edit goes unnoticed.
    for (QTableView *view : {uiDefault->tableViewBrower, uiDefault->tableViewDesktop})
        view->setEditTriggers(QAbstractItemView::DoubleClicked);
    // Until a launcher layout with a hotseat is loaded.
    uiDefault->DestopAddBtn->setEnabled(false);
    uiDefault->DestopDelBtn->setEnabled(false);

    connect(uiDefault->BookmarkAddBtn, &QPushButton::clicked, this, &Wrightbench::handleBookmarkAddBtn);
    connect(uiDefault->BookmarkDelBtn, &QPushButton::clicked, this, &Wrightbench::handleBookmarkDelBtn);
    connect(uiDefault->DestopAddBtn, &QPushButton::clicked, this, &Wrightbench::handleDestopAddBtn);
    connect(uiDefault->DestopDelBtn, &QPushButton::clicked, this, &Wrightbench::handleDestopDelBtn);
    connect(uiDefault->tableViewBrower, &QTableView::doubleClicked, this, &Wrightbench::handleBookmarkDoubleClicked);
    connect(uiDefault->tableViewDesktop, &QTableView::doubleClicked, this, &Wrightbench::handleDesktopDoubleClicked);
}

// Returns early until the models exist. Both models are made together, so checking the bookmark
// model covers the hotseat model too.
void Wrightbench::setTableHeaderLabels()
{
    if (!bookmarksPage->bookmarkModel)
        return;
    bookmarksPage->bookmarkModel->setHorizontalHeaderLabels({tr("File name"), tr("Url")});
    bookmarksPage->hotseatModel->setHorizontalHeaderLabels(
        {tr("packagename"), tr("classname"), QStringLiteral("x"), QStringLiteral("y")});
}

// The rows and the flag are cleared before the read. A failed read therefore leaves an empty table
// that the pack will not write back.
void Wrightbench::loadBookmarkTable()
{
    QStandardItemModel *model = bookmarksPage->bookmarkModel;
    model->removeRows(0, model->rowCount());
    bookmarksPage->bookmarksChanged = false;
    logInfo(QStringLiteral("Get BookMarks value"));
    QList<BookMark> marks;
    if (getBookMarks(marks) != 0) {
        logInfo(QStringLiteral("getBookMarks failed!"));
        return;
    }
    for (const BookMark &mark : marks)
        model->appendRow(rowOf({QString::fromLocal8Bit(mark.title), QString::fromLocal8Bit(mark.url)}));
}

// A result of -2 is only logged. Any other failure also warns the user. Either way the list is
// emptied and the add and delete buttons are disabled, so they act only on a list that matches the
// file.
void Wrightbench::loadHotseatTable()
{
    BookmarksPageState &page = *bookmarksPage;
    page.hotseatModel->removeRows(0, page.hotseatModel->rowCount());
    page.hotseatChanged = false;
    logInfo(QStringLiteral("Get HotseatLayout value"));
    const int rc = getHotseatLayout(page.hotseat);
    if (rc != 0) {
        page.hotseat.clear();
        if (rc == -2) {
            logInfo(QStringLiteral("Not have android original HotseatLayout!"));
        } else {
            logInfo(QStringLiteral("getHotseatLayout failed!"));
            warningBox(this, tr("Info"), tr("getHotseatLayout failed!"));
        }
        uiDefault->DestopAddBtn->setEnabled(false);
        uiDefault->DestopDelBtn->setEnabled(false);
        return;
    }
    for (const HotseatItem &item : page.hotseat)
        page.hotseatModel->appendRow(hotseatRow(item));
    uiDefault->DestopAddBtn->setEnabled(true);
    uiDefault->DestopDelBtn->setEnabled(true);
}

// Writes back only the tables flagged by a double click. It stops at the first failure, so the
// hotseat is not written when the bookmarks fail. A false result tells the caller the pack should
// not go on.
bool Wrightbench::saveTableChanges()
{
    BookmarksPageState &page = *bookmarksPage;
    if (page.bookmarksChanged) {
        QList<BookMark> current;
        // The file must still be readable before the rows replace its whole list of bookmarks.
        if (getBookMarks(current) != 0) {
            infoBox(this, tr("error"), tr("getBookMarks failed!"));
            return false;
        }
        QList<BookMark> marks;
        for (int row = 0; row < page.bookmarkModel->rowCount(); ++row)
            marks << bookmarkOf(cell(page.bookmarkModel, row, 0), cell(page.bookmarkModel, row, 1));
        if (setBookMarks(marks) != 0) {
            errorBox(this, tr("Error"), tr("save BookMarks failed!"));
            return false;
        }
    }
    if (page.hotseatChanged) {
        QList<HotseatItem> items;
        for (int row = 0; row < page.hotseatModel->rowCount(); ++row) {
            // The table has no screen column: a row keeps the screen and the
            // other attributes of its item in the file (rows and items stay
            // in step).
            HotseatItem item = row < page.hotseat.size() ? page.hotseat.at(row) : HotseatItem();
            item.packageName = cell(page.hotseatModel, row, 0);
            item.className = cell(page.hotseatModel, row, 1);
            item.x = cellNumber(page.hotseatModel, row, 2);
            item.y = cellNumber(page.hotseatModel, row, 3);
            items << item;
        }
        if (setHotseatLayout(items) != 0) {
            errorBox(this, tr("Error"), tr("add HotseatLayout failed!"));
            return false;
        }
        // The list takes the written items only after the file has accepted them. Rows and list
        // stay in step for the next add or delete.
        page.hotseat = items;
    }
    return true;
}

void Wrightbench::handleBookmarkDoubleClicked(const QModelIndex &index)
{
    Q_UNUSED(index);
    // Any double click marks the whole table, even when the edit is then cancelled. The pack then
    // rewrites every row.
    bookmarksPage->bookmarksChanged = true;
}

void Wrightbench::handleDesktopDoubleClicked(const QModelIndex &index)
{
    Q_UNUSED(index);
    bookmarksPage->hotseatChanged = true;
}

void Wrightbench::handleBookmarkAddBtn()
{
    BrowerBookmark dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new mark is appended to the list just read from the file, not to the rows, so the write
    // keeps whatever the file holds.
    QList<BookMark> marks;
    if (getBookMarks(marks) != 0) {
        infoBox(this, tr("error"), tr("getBookMarks failed!"));
        return;
    }
    const BookMark mark = bookmarkOf(dialog.name(), dialog.url());
    marks << mark;
    if (setBookMarks(marks) != 0) {
        errorBox(this, tr("Error"), tr("add BookMarks failed!"));
        return;
    }
    // The row shows what the file got.
    bookmarksPage->bookmarkModel->appendRow(rowOf({QString::fromLocal8Bit(mark.title), QString::fromLocal8Bit(mark.url)}));
}

// The selected row is encoded again so that it compares byte for byte with the file's records.
// Suppose rows 1 and 3 show the same bookmark and row 3 is deleted. Record 3 is removed when it
// matches; otherwise record 1, the first match, is removed.
void Wrightbench::handleBookmarkDelBtn()
{
    QStandardItemModel *model = bookmarksPage->bookmarkModel;
    const QModelIndex current = uiDefault->tableViewBrower->currentIndex();
    if (!current.isValid()) {
        infoBox(this, tr("Error"), tr("please select BookMark to delete!"));
        return;
    }
    QList<BookMark> marks;
    if (getBookMarks(marks) != 0) {
        infoBox(this, tr("error"), tr("getBookMarks failed!"));
        return;
    }
    const int row = current.row();
    const BookMark selected = bookmarkOf(cell(model, row, 0), cell(model, row, 1));
    auto same = [&](const BookMark &m) { return m.title == selected.title && m.url == selected.url; };
    // The record of that row when it is the same bookmark (two rows may show
    // the same one), else the first record like it.
    qsizetype found = row < marks.size() && same(marks.at(row)) ? row : -1;
    for (qsizetype i = 0; found < 0 && i < marks.size(); ++i) {
        if (same(marks.at(i)))
            found = i;
    }
    // When no record matches, the file is written back as it was read and only the row is removed.
    if (found >= 0)
        marks.removeAt(found);
    if (setBookMarks(marks) != 0) {
        errorBox(this, tr("Error"), tr("delete BookMarks failed!"));
        return;
    }
    model->removeRow(row);
}

void Wrightbench::handleDestopAddBtn()
{
    Destoplayoutdlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    HotseatItem item;
    item.packageName = dialog.packageName();
    item.className = dialog.className();
    item.x = dialog.x();
    item.y = dialog.y();
    item.screen = 0; // the screen field is not used
    // The new item is added to a copy of the in-memory list, not to a fresh read of the file. The
    // list is replaced only after a successful write.
    QList<HotseatItem> items = bookmarksPage->hotseat;
    items << item;
    if (setHotseatLayout(items) != 0) {
        errorBox(this, tr("Error"), tr("add HotseatLayout failed!"));
        return;
    }
    // The list follows the file only once the file took the change.
    bookmarksPage->hotseat = items;
    bookmarksPage->hotseatModel->appendRow(hotseatRow(item));
}

void Wrightbench::handleDestopDelBtn()
{
    // Both a selected row and a current index are needed. The row deleted is the current index's
    // row, which may differ from the selected one.
    const QModelIndexList selected = uiDefault->tableViewDesktop->selectionModel()->selectedRows();
    const QModelIndex current = uiDefault->tableViewDesktop->currentIndex();
    if (selected.isEmpty() || !current.isValid()) {
        infoBox(this, tr("Error"), tr("please select DestopLayout to delete!"));
        return;
    }
    const int row = current.row();
    QList<HotseatItem> items = bookmarksPage->hotseat;
    // The row number indexes the list directly, which relies on rows and items staying in step. A
    // row past the list's end removes nothing from the file, but the row itself is still removed.
    if (row < items.size())
        items.removeAt(row);
    if (setHotseatLayout(items) != 0) {
        errorBox(this, tr("Error"), tr("delete HotseatLayout failed!"));
        return;
    }
    bookmarksPage->hotseat = items;
    bookmarksPage->hotseatModel->removeRow(row);
}
