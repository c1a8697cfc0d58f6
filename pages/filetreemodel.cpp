/*
 * Replaces the display texts of the file system model. Header names and the Size, Type and Date
 * Modified cells come from the program's own translations, and sizes and dates use the locale that
 * the translation names. That locale is read at construction and again only in retranslate, which
 * then tells views to fetch again. Column 0 and all other roles fall through to the base model, so
 * names and icons are unchanged.
 */
#include "filetreemodel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace {

// Uses the "FileTreeModel" context, the same one the QT_TRANSLATE_NOOP markers register these
// strings under, so the lookups find them.
QString translated(const char *text)
{
    return QCoreApplication::translate("FileTreeModel", text);
}

} // namespace

FileTreeModel::FileTreeModel(QObject *parent)
    : QFileSystemModel(parent)
    , locale(interfaceLocale())
{
}

QLocale FileTreeModel::interfaceLocale()
{
    //: The locale of this translation's language (dates and sizes follow it): en_US, zh_CN ...
    return QLocale(QCoreApplication::translate("FileTreeModel", "en_US", "locale name"));
}

void FileTreeModel::retranslate()
{
    locale = interfaceLocale();
    // A header change alone does not repaint the cells. The empty layout change makes views query
    // data again, so sizes and dates pick up the new locale.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

QVariant FileTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QFileSystemModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return translated(QT_TRANSLATE_NOOP("FileTreeModel", "Name"));
    case 1:
        return translated(QT_TRANSLATE_NOOP("FileTreeModel", "Size"));
    case 2:
        return translated(QT_TRANSLATE_NOOP("FileTreeModel", "Type"));
    case 3:
        return translated(QT_TRANSLATE_NOOP("FileTreeModel", "Date Modified"));
    default:
        return QFileSystemModel::headerData(section, orientation, role);
    }
}

QVariant FileTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.column() == 0)
        return QFileSystemModel::data(index, role);
    const QFileInfo info = fileInfo(index);
    switch (index.column()) {
    case 1:
        // Folders show no size. Files use traditional 1024-based units with one decimal, so 1536
        // bytes shows as 1.5 KB.
        return info.isDir() ? QString() : locale.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
    case 2:
        // Links are tested before folders, so a link to a folder reads "Link".
        if (info.isSymLink())
            return translated(QT_TRANSLATE_NOOP("FileTreeModel", "Link"));
        if (info.isDir())
            return translated(QT_TRANSLATE_NOOP("FileTreeModel", "Folder"));
        if (!info.suffix().isEmpty())
            //: A file's kind by its suffix: "TXT file"
            return translated(QT_TRANSLATE_NOOP("FileTreeModel", "%1 file")).arg(info.suffix().toUpper());
        return translated(QT_TRANSLATE_NOOP("FileTreeModel", "File"));
    case 3:
        return locale.toString(info.lastModified(), QLocale::ShortFormat);
    default:
        return QFileSystemModel::data(index, role);
    }
}
