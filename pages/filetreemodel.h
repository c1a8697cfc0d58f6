#pragma once
// The file model of the Data&&Media page's trees: the platform's file model
// with our own column names, kinds of file and dates, in the interface
// language and its locale rather than the platform's.

#include <QFileSystemModel>
#include <QLocale>

class FileTreeModel : public QFileSystemModel
{
public:
    explicit FileTreeModel(QObject *parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Takes up the interface language now loaded and shows the texts again.
    void retranslate();

    // The locale the interface language stands for (the program's own
    // translation names it; without one, the English source texts' en_US).
    static QLocale interfaceLocale();

private:
    QLocale locale;
};
