// DDR page: the memory-controller settings inside DDR.USB. The page is kept
// out of the tab widget; it is loaded at unpack but cannot be opened.

#include "page_ddr.h"

#include "wrightbench.h"

#include "core/runlog.h"
#include "pipeline/worktree.h"
#include "messageboxes.h"

#include "ui_page_ddr.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>

namespace {

// Builds the DDR.USB path from level1File, converted to the file system's 8-bit encoding, which
// every load, write, export and import is given.
std::string ddrImagePath() { return QFile::encodeName(level1File(QStringLiteral("DDR.USB"))).toStdString(); }

// The library's diagnostic line, on the error stream as the program always
// wrote it.
void toErrorStream(const std::string &message)
{
    // The message is written as is: fputs adds no newline, so any line break must already be in
    // the library's text.
    std::fputs(message.c_str(), stderr);
}

bool cannotReadSettingsBlock(BootloaderResult result)
{
    // These three results mean the settings block could not be reached at all; load and write both
    // report them with the same "Open DDR failed!" box.
    return result == BL_E_OPEN || result == BL_E_POINTER || result == BL_E_SETTINGS;
}

// Show modes 1 and 2 are hexadecimal with bit buttons; mode 3 is decimal (see showDdrItem); any
// other mode is neither.
bool showsHex(const DdrItem &item) { return item.showMode == 1 || item.showMode == 2; }

// How many bit buttons an item shows: 32 for width code 1, 16 for 2.
int bitButtonCount(const DdrItem &item)
{
    if (!showsHex(item))
        return 0;
    // Any width code other than 1 or 2 gives no buttons, and so does an item that is not shown in
    // hex.
    return item.widthCode == 1 ? 32 : item.widthCode == 2 ? 16 : 0;
}

} // namespace

void DdrPageState::reset()
{
    // Clearing the model, when it exists, also drops every row of the tree, so a reset page shows
    // nothing until rebuildDdrTree runs again.
    settings.clear();
    nameIndex.clear();
    if (model)
        model->clear();
}

void Wrightbench::setUpDdrPage()
{
    QPushButton *const buttons[32] = {
        uiDdr->pushButton_DDRBitValue0, uiDdr->pushButton_DDRBitValue1, uiDdr->pushButton_DDRBitValue2,
        uiDdr->pushButton_DDRBitValue3, uiDdr->pushButton_DDRBitValue4, uiDdr->pushButton_DDRBitValue5,
        uiDdr->pushButton_DDRBitValue6, uiDdr->pushButton_DDRBitValue7, uiDdr->pushButton_DDRBitValue8,
        uiDdr->pushButton_DDRBitValue9, uiDdr->pushButton_DDRBitValue10, uiDdr->pushButton_DDRBitValue11,
        uiDdr->pushButton_DDRBitValue12, uiDdr->pushButton_DDRBitValue13, uiDdr->pushButton_DDRBitValue14,
        uiDdr->pushButton_DDRBitValue15, uiDdr->pushButton_DDRBitValue16, uiDdr->pushButton_DDRBitValue17,
        uiDdr->pushButton_DDRBitValue18, uiDdr->pushButton_DDRBitValue19, uiDdr->pushButton_DDRBitValue20,
        uiDdr->pushButton_DDRBitValue21, uiDdr->pushButton_DDRBitValue22, uiDdr->pushButton_DDRBitValue23,
        uiDdr->pushButton_DDRBitValue24, uiDdr->pushButton_DDRBitValue25, uiDdr->pushButton_DDRBitValue26,
        uiDdr->pushButton_DDRBitValue27, uiDdr->pushButton_DDRBitValue28, uiDdr->pushButton_DDRBitValue29,
        uiDdr->pushButton_DDRBitValue30, uiDdr->pushButton_DDRBitValue31
    };
    QLabel *const captions[8] = {
        uiDdr->label_BitHit0, uiDdr->label_BitHit1, uiDdr->label_BitHit2, uiDdr->label_BitHit3,
        uiDdr->label_BitHit4, uiDdr->label_BitHit5, uiDdr->label_BitHit6, uiDdr->label_BitHit7
    };
    for (int bit = 0; bit < 32; ++bit) {
        // Kept in the state so later code can reach bit i as bitButtons[i] instead of by the
        // generated member names.
        ddrPage->bitButtons[bit] = buttons[bit];
        // The click handler knows the bit by the button's name.
        buttons[bit]->setObjectName(QString::number(bit));
        connect(buttons[bit], &QPushButton::clicked, this, &Wrightbench::handleSetDDRBitValueFromBtn);
    }
    std::copy(captions, captions + 8, ddrPage->bitCaptions);
    // Starts with every button and caption hidden and every button reading "0"; showDdrItem
    // reveals only the ones an item needs.
    hideDdrBits();
    // The value field takes the digits of the item shown: hexadecimal or
    // decimal (showDdrItem picks one of the two).
    auto *hexDigits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]+$")), this);
    // The object names let showDdrItem find the two validators again with findChild and swap them
    // on the value field.
    hexDigits->setObjectName(QStringLiteral("ddrHexDigits"));
    auto *decimalDigits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]+$")), this);
    decimalDigits->setObjectName(QStringLiteral("ddrDecimalDigits"));
    // Hex is only the starting validator; each shown item replaces it with the one that matches
    // its show mode.
    uiDdr->lineEdit_DDR_Value->setValidator(hexDigits);

    ddrPage->model = new QStandardItemModel(this);
    uiDdr->treeView_DDR->setModel(ddrPage->model);
    connect(uiDdr->treeView_DDR, &QTreeView::clicked, this, &Wrightbench::HandleDDRTreeViewClicked);
    connect(uiDdr->DDRFindBtn, &QPushButton::clicked, this, &Wrightbench::handleDDRFindBtn);
    // Only the user's edits write the image, not the value shown for an item.
    connect(uiDdr->lineEdit_DDR_Value, &QLineEdit::textEdited, this, &Wrightbench::handleSetDDRBitValueToBtn);
    connect(uiDdr->DDRExport_Btn, &QPushButton::clicked, this, &Wrightbench::handleDDRExport_Btn);
    connect(uiDdr->DDRImport_Btn, &QPushButton::clicked, this, &Wrightbench::handleDDRImport_Btn);
}

void Wrightbench::hideDdrBits()
{
    for (QPushButton *button : ddrPage->bitButtons) {
        button->setText(QStringLiteral("0"));
        button->hide();
    }
    for (QLabel *caption : ddrPage->bitCaptions)
        caption->hide();
    uiDdr->label_DDR_BitShow1->hide();
    uiDdr->label_DDR_BitShow2->hide();
}

void Wrightbench::clearDdrDetails()
{
    uiDdr->label_DDRPropetyName->clear();
    uiDdr->label_DDRPropetyType->clear();
    uiDdr->textEdit_DDRDescripts->clear();
    uiDdr->lineEdit_DDR_Value->clear();
    uiDdr->label_DDRValueShowType->clear();
    hideDdrBits();
}

void Wrightbench::rebuildDdrTree()
{
    const std::vector<DdrItem> &items = ddrPage->settings.items;
    // Both the rows and the name map are emptied first, so rebuilding twice never duplicates rows.
    ddrPage->model->clear();
    ddrPage->nameIndex.clear();
    for (size_t k = 0; k < items.size(); ++k) {
        const QString name = QString::fromStdString(items[k].name);
        // QHash::insert replaces an existing key, so with duplicate names the last index wins and
        // every row with that name maps to it.
        ddrPage->nameIndex.insert(name, int(k));
        auto *row = new QStandardItem(name);
        row->setEditable(false);
        ddrPage->model->appendRow(row);
    }
}

void Wrightbench::handleLoadDDR()
{
    // A second load replaces the list; it never appends to it.
    ddrPage->reset();
    clearDdrDetails();

    DdrSettings &settings = ddrPage->settings;
    const BootloaderResult res = settings.load(ddrImagePath());
    const DdrLayout *layout = settings.layout();
    // Checked before the switch so that all three unreachable-block results give the same message
    // and leave the tree empty.
    if (cannotReadSettingsBlock(res)) {
        toErrorStream(settings.message());
        errorBox(this, tr("error"), tr("Open DDR failed!"));
        return;
    }
    switch (res) {
    case BL_OK:
        break;
    case BL_E_READ:
        toErrorStream(settings.message());
        errorBox(this, tr("error"), tr("Read DDR failed!"));
        return;
    case BL_E_MISSING:
        errorBox(this, tr("Error"), tr("Unable to find %1!").arg(QString::fromLatin1(layout->descriptor)));
        return;
    default:
        // A layout of size 128 gets a fixed message naming the Version1 XML; any other layout, or
        // none, shows the library's own message.
        if (layout && layout->size == 128)
            errorBox(this, tr("Error"), tr("Failed to parse ./res/DDR/Version1.xml!"));
        else
            errorBox(this, tr("Error"), tr("Parse filed: %1").arg(QString::fromStdString(settings.message())));
        return;
    }
    // Rows are built only on BL_OK; every failure returns before this, leaving the list empty
    // after the reset.
    rebuildDdrTree();
}

void Wrightbench::reloadDdrAfterReplacement()
{
    // Reloads only when a list was loaded before; an empty page stays empty after the image is
    // replaced.
    if (!ddrPage->settings.items.empty())
        handleLoadDDR();
}

void Wrightbench::showDdrItem(int index)
{
    // Hidden first, so bits left over from the previous item disappear even when the index is out
    // of range and nothing else is shown.
    hideDdrBits();
    const std::vector<DdrItem> &items = ddrPage->settings.items;
    if (index < 0 || index >= int(items.size()))
        return;
    const DdrItem &item = items[size_t(index)];
    uiDdr->label_DDRPropetyName->setText(QString::fromStdString(item.name));
    uiDdr->label_DDRPropetyType->setText(QString::fromStdString(item.type));
    uiDdr->textEdit_DDRDescripts->setPlainText(QString::fromStdString(item.description));
    // The field's digits follow the item: hex validator for modes 1 and 2, decimal for every other
    // mode.
    uiDdr->lineEdit_DDR_Value->setValidator(findChild<QValidator *>(
        showsHex(item) ? QStringLiteral("ddrHexDigits") : QStringLiteral("ddrDecimalDigits"), Qt::FindDirectChildrenOnly));
    if (showsHex(item)) {
        uiDdr->lineEdit_DDR_Value->setText(QString::number(item.value, 16).toUpper());
        uiDdr->label_DDRValueShowType->setText(tr("Hex"));
        const int bits = bitButtonCount(item);
        for (int bit = 0; bit < bits; ++bit) {
            ddrPage->bitButtons[bit]->setText((item.value >> bit) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
            ddrPage->bitButtons[bit]->show();
        }
        // One caption per four bits: 32 bits show all 8 captions, 16 bits show the first 4.
        for (int i = 0; i < bits / 4; ++i)
            ddrPage->bitCaptions[i]->show();
        if (bits > 0)
            uiDdr->label_DDR_BitShow1->show();
        // The second label appears only for 32-bit items; 16-bit items show just the first.
        if (bits > 16)
            uiDdr->label_DDR_BitShow2->show();
    } else if (item.showMode == 3) {
        uiDdr->lineEdit_DDR_Value->setText(QString::number(item.value));
        uiDdr->label_DDRValueShowType->setText(tr("Dec"));
    }
}

void Wrightbench::HandleDDRTreeViewClicked(const QModelIndex &index)
{
    // Looks the item up by the row's text and falls back to the row number when the name is not in
    // the map.
    showDdrItem(ddrPage->nameIndex.value(index.data().toString(), index.row()));
}

void Wrightbench::handleDDRFindBtn()
{
    const QString text = uiDdr->lineEdit_FindDDR->text();
    if (text.isEmpty())
        return;
    // MatchContains without MatchCaseSensitive ignores case; only the first match is used.
    const QList<QStandardItem *> found = ddrPage->model->findItems(text, Qt::MatchContains);
    if (found.isEmpty()) {
        infoBox(this, tr("info"), tr("Not found!"));
        return;
    }
    const QModelIndex index = found.first()->index();
    // Making it current is what lets selectedDdrItem, and so the bit and value handlers, act on
    // the found item.
    uiDdr->treeView_DDR->setCurrentIndex(index);
    HandleDDRTreeViewClicked(index);
}

int Wrightbench::selectedDdrItem() const
{
    const QModelIndex index = uiDdr->treeView_DDR->currentIndex();
    if (!index.isValid())
        return -1;
    const int k = ddrPage->nameIndex.value(index.data().toString(), index.row());
    // Any index outside the loaded items gives -1, which the edit handlers treat as nothing
    // selected.
    return k >= 0 && k < int(ddrPage->settings.items.size()) ? k : -1;
}

// Writes every item into DDR.USB; shows what went wrong and returns false
// when the image was not written.
bool Wrightbench::writeDdrSettings()
{
    DdrSettings &settings = ddrPage->settings;
    const BootloaderResult res = settings.write(ddrImagePath());
    // Also the note about a parameter copy that could not be written.
    if (res != BL_E_LAYOUT)
        toErrorStream(settings.message());
    if (res == BL_OK)
        return true;
    if (cannotReadSettingsBlock(res))
        errorBox(this, tr("error"), tr("Open DDR failed!"));
    else if (res == BL_E_LAYOUT)
        errorBox(this, tr("error"), tr("DDR Version or chip type is wrong!"));
    else
        errorBox(this, tr("error"), tr("Write DDR failed!"));
    return false;
}

void Wrightbench::handleSetDDRBitValueFromBtn()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    const int k = selectedDdrItem();
    if (!button || k < 0)
        return;
    // The clicked button is flipped first; the new value is then read back from the text of all 32
    // buttons.
    button->setText(button->text() == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));

    // The buttons hold the low bits of the value; bits above the buttons shown
    // (the upper lanes of an array item) stay as they were.
    DdrItem &item = ddrPage->settings.items[size_t(k)];
    const int shown = bitButtonCount(item);
    // Clears the low bits the buttons stand for and keeps the rest. For example, with 16 buttons
    // and value 0x12345678 this keeps 0x12340000, then ORs in the button bits.
    uint64_t value = shown >= 64 ? 0 : item.value & ~((uint64_t(1) << shown) - 1);
    for (int bit = 0; bit < 32; ++bit)
        if (ddrPage->bitButtons[bit]->text() == QLatin1String("1"))
            value |= uint64_t(1) << bit;
    // setText does not emit textEdited, so this does not re-enter handleSetDDRBitValueToBtn.
    uiDdr->lineEdit_DDR_Value->setText(QString::number(value, 16).toUpper());
    item.value = value;
    if (!writeDdrSettings())
        errorBox(this, tr("error"), tr("Modify DDR setting failed!"));
}

void Wrightbench::handleSetDDRBitValueToBtn(const QString &text)
{
    // The argument is ignored; the field's current text is read instead.
    Q_UNUSED(text);
    const int k = selectedDdrItem();
    if (k < 0)
        return;
    DdrItem &item = ddrPage->settings.items[size_t(k)];
    const bool hex = showsHex(item);
    bool ok = false;
    const QString typed = uiDdr->lineEdit_DDR_Value->text();
    // toULongLong sets ok to false for text that has a non-digit or is too large for 64 bits.
    const uint64_t value = typed.toULongLong(&ok, hex ? 16 : 10);
    // Text that is not a number of the field's width is refused and nothing
    // is written until the text is one; an emptied field is being retyped.
    const DdrLayout *layout = ddrPage->settings.layout();
    // The layout field at the item's index gives the bound; without one the bound is 0xFFFFFFFF.
    const uint64_t mask = layout && size_t(k) < layout->fields.size() ? layout->fields[size_t(k)].mask() : 0xFFFFFFFFu;
    if (typed.isEmpty())
        return;
    // For example, with mask 0xFFFF the text "1FFFF" is 131071, which is above 65535, so it is
    // refused and the item keeps its value.
    if (!ok || value > mask) {
        errorBox(this, tr("error"),
                 (hex ? tr("%1 is not a hexadecimal value of %2 (at most %3): nothing was written.")
                      : tr("%1 is not a decimal value of %2 (at most %3): nothing was written."))
                     .arg(typed, QString::fromStdString(item.name),
                          hex ? QString::number(mask, 16).toUpper() : QString::number(mask)));
        return;
    }

    if (hex) {
        const QString type = uiDdr->label_DDRPropetyType->text();
        // The bit count here comes from the type label text, not from the width code that
        // bitButtonCount uses.
        const int bits = type == QLatin1String("unsigned int") ? 32 : type == QLatin1String("unsigned short") ? 16 : 0;
        for (int bit = 0; bit < bits; ++bit)
            ddrPage->bitButtons[bit]->setText((value >> bit) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The item is changed before the write; if the write fails, the new value stays in memory
    // anyway.
    item.value = value;
    if (!writeDdrSettings())
        errorBox(this, tr("error"), tr("Modify DDR setting failed!"));
}

void Wrightbench::handleDDRExport_Btn()
{
    DdrSettings &settings = ddrPage->settings;
    // Without loaded items there is nothing to export, so the dialog is never opened.
    if (settings.items.empty()) {
        errorBox(this, tr("error"), tr("there is no ddr parameter"));
        return;
    }
    // An existing file is never replaced, so the dialog need not ask.
    const QString path = QFileDialog::getSaveFileName(this, tr("Save DDR Setting file"), QDir::currentPath(),
                                                      tr("xml Files (*.xml)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // exportTo gets both the image path and the chosen file; BL_E_EXISTS is the result for a file
    // that is already there.
    switch (settings.exportTo(ddrImagePath(), QFile::encodeName(path).toStdString())) {
    case BL_OK:
        infoBox(this, tr("Info"), tr("Export to %1 success!").arg(path));
        break;
    case BL_E_EXISTS:
        errorBox(this, tr("error"), tr("save %1 failed!").arg(path));
        break;
    case BL_E_XML:
        errorBox(this, tr("Error"), tr("Parse filed: %1").arg(QString::fromStdString(settings.message())));
        break;
    default:
        errorBox(this, tr("Error"), tr("Failed to open %1!").arg(path));
        break;
    }
}

void Wrightbench::handleDDRImport_Btn()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import DDR Setting File"), QStringLiteral("./"),
                                                      tr("xml Files (*.xml)"));
    if (path.isEmpty())
        return;
    logInfo(QStringLiteral("Import ddr Setting file ") + path);

    DdrSettings &settings = ddrPage->settings;
    // Only BL_OK goes on; every other result returns with the image untouched.
    switch (settings.import(ddrImagePath(), QFile::encodeName(path).toStdString())) {
    case BL_OK:
        break;
    case BL_E_MISSING:
        errorBox(this, tr("Error"), tr("Unable to find %1!").arg(path));
        return;
    case BL_E_XML:
        errorBox(this, tr("Error"), tr("Parse filed: %1").arg(QString::fromStdString(settings.message())));
        return;
    default:
        // Other names, another number of items, or values that do not fit.
        if (!settings.message().empty())
            logWarning(QStringLiteral("DDR import refused: ") + QString::fromStdString(settings.message()));
        errorBox(this, tr("error"), tr("%1 is not the version1 type file!").arg(path));
        return;
    }

    // The imported items are the list now.
    clearDdrDetails();
    // The imported items are written into DDR.USB before the tree is rebuilt; on a failed write
    // the tree keeps the rows of the old list.
    if (!writeDdrSettings()) {
        errorBox(this, tr("error"), tr("Import DDR setting failed!"));
        return;
    }
    rebuildDdrTree();
    infoBox(this, tr("Info"), tr("Import DDR setting success!"));
}
