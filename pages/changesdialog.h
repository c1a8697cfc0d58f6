#pragma once
// The "Changes" dialog: what a freshly packed package changes against the
// package that was loaded, as the package comparison reports it (the same
// report `imagewright-cli diff` prints). The report is also kept as a text
// file beside the new package.

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;

class ChangesDialog : public QDialog
{
    Q_OBJECT

public:
    ChangesDialog(const QString &summary, const QString &report, const QString &savedAs, QWidget *parent = nullptr);

private:
    QLabel *summaryLabel;
    QPlainTextEdit *reportView;
};

// What the comparison of a pack's output with the loaded package gave.
struct PackChanges
{
    bool compared = false; // false: nothing to compare with, or it failed (see error)
    int changeCount = 0;
    QString report;  // the text report
    QString savedAs; // the text file beside the new package; empty when it could not be written
    QString error;
};

// Compares packed with loaded on a thread of its own (the window keeps
// drawing) and keeps the report as "<packed>.changes.txt".
PackChanges comparePackedWithLoaded(const QString &loaded, const QString &packed);
