/*
 * Puts the given drive names in a combo box and hides the size field. OK stores the combo's
 * current text as the chosen drive and accepts the dialog. Cancel rejects it and leaves the choice
 * as it was.
 */
#include "qtotalnandsize.h"

#include "ui_qtotalnandsize.h"

QTotalNandSize::QTotalNandSize(const QStringList &drives, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::QTotalNandSize>())
{
    ui->setupUi(this);
    ui->lineEdit_NandSize->hide();
    ui->comboBox_DISK->addItems(drives);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &QTotalNandSize::handleOKBtn);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &QTotalNandSize::handleCancelBtn);
}

QTotalNandSize::~QTotalNandSize() = default;

void QTotalNandSize::handleOKBtn()
{
    chosen = ui->comboBox_DISK->currentText();
    accept();
}

void QTotalNandSize::handleCancelBtn() { reject(); }
