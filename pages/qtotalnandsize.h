#pragma once
// Lets the user choose the device's storage among the removable drives.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class QTotalNandSize;
}

class QTotalNandSize : public QDialog
{
    Q_OBJECT

public:
    explicit QTotalNandSize(const QStringList &drives, QWidget *parent = nullptr);
    ~QTotalNandSize() override;

    // The drive chosen with OK; empty before, or when there was none to choose.
    QString chosenDrive() const { return chosen; }

public slots:
    void handleOKBtn();
    void handleCancelBtn();

private:
    std::unique_ptr<Ui::QTotalNandSize> ui;
    QString chosen;
};
