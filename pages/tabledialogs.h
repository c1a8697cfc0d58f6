#pragma once
// The two small dialogs of the Default Set page's tables: a browser bookmark
// (name and address) and a launcher hotseat item.

#include <QDialog>

class QLineEdit;

class BrowerBookmark : public QDialog
{
    Q_OBJECT

public:
    explicit BrowerBookmark(QWidget *parent = nullptr);

    QString name() const { return bookmarkName; }
    QString url() const { return bookmarkUrl; }

private slots:
    void handleSaveBtn();
    void handleCancelBtn();

private:
    QLineEdit *nameEdit = nullptr;
    QLineEdit *urlEdit = nullptr;
    QString bookmarkName;
    QString bookmarkUrl;
};

class Destoplayoutdlg : public QDialog
{
    Q_OBJECT

public:
    explicit Destoplayoutdlg(QWidget *parent = nullptr);

    QString packageName() const { return package; }
    QString className() const { return classText; }
    int screen() const { return values[0]; }
    int x() const { return values[1]; }
    int y() const { return values[2]; }
    int spanX() const { return values[3]; }
    int spanY() const { return values[4]; }
    int type() const { return values[5]; }
    int container() const { return values[6]; }

private slots:
    void handleSaveBtn();

private:
    QLineEdit *packageEdit = nullptr;
    QLineEdit *classEdit = nullptr;
    QLineEdit *numberEdits[7] = {}; // screen, X, Y, spanX, spanY, type, container
    QString package;
    QString classText;
    int values[7] = {};
};
