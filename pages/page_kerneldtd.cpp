// KernelDTD page: the device tree of the unpacked firmware through its DTD
// files, and the generation of the device-tree blob.

#include "page_kerneldtd.h"

#include "core/process.h"
#include "core/runlog.h"
#include "dtdprop.h"
#include "dtparser/vellum.h"
#include "imageformats/dtbcombine.h"
#include "messageboxes.h"
#include "pipeline/devicetree.h"
#include "pipeline/worktree.h"
#include "wrightbench.h"

#include "ui_page_kerneldtd.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace {

// Unpacked firmware files are read from kLevel1; generated DTS and DTB files and the combined
// image are written to kTmp. Both end in a slash, so a file name is appended directly.
const QString kLevel1 = QStringLiteral("./tmp/level1/");
const QString kTmp = QStringLiteral("./tmp/");

// Property items carry their value type, so a double click or a choice's
// jump knows a MATCH node without asking the parser.
constexpr int kTypeRole = Qt::UserRole + 1;

// Parser strings are in the local 8-bit encoding. A null pointer gives an empty QString, so a
// nameless node still gets a row.
QString fromLocal(const std::string *s)
{
    return s ? QString::fromLocal8Bit(s->c_str()) : QString();
}

// The counterpart of fromLocal. Texts shown in the tree are turned back into parser strings with
// it, so they can be looked up by name.
std::string toLocal(const QString &s)
{
    return s.toLocal8Bit().toStdString();
}

// Name of a module's or device's self property. A missing self gives an empty name, and the row is
// still added.
QString selfName(prop *self)
{
    return self ? fromLocal(self->getName()) : QString();
}

// 1 module, 2 device, 3 property, 4 sub-property.
int depthOf(const QModelIndex &index)
{
    // Counts the index and each ancestor up to the invisible root. A sub-property under a MATCH
    // under a device under a module gives 4. An invalid index gives 0, which every caller ignores.
    int depth = 0;
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        ++depth;
    return depth;
}

// Indexed by the numeric ValueType_t, so the order follows that enumeration. The fifth word
// catches any type outside 0..4. QT_TRANSLATE_NOOP only marks the words; tr() is applied where
// they are shown.
const char *const kTypeWords[] = {QT_TRANSLATE_NOOP("Wrightbench", "Choice"), QT_TRANSLATE_NOOP("Wrightbench", "U32"),
                                  QT_TRANSLATE_NOOP("Wrightbench", "String"), QT_TRANSLATE_NOOP("Wrightbench", "Match"),
                                  QT_TRANSLATE_NOOP("Wrightbench", "Invalid")};

// Returns the untranslated word, which handleDTDModifyBtn compares against English literals. For
// example, a type value of 7 is out of range, so it maps to index 4, "Invalid".
QString typeWord(ValueType_t type)
{
    const int t = int(type);
    return QLatin1String(kTypeWords[t >= 0 && t <= 4 ? t : 4]);
}

// The value of an integer property as the panel and the dialog show it:
// "0x" and lower-case hex for hex cells, else decimal, each followed by
// "; ", a line break after every perLine values.
QString integerText(const std::list<int> &values, const std::list<int> *hexFlags, int perLine)
{
    QString text;
    // The hex flags walk in step with the values. With no flag list, or one shorter than the
    // values, the remaining cells print in decimal.
    auto flag = hexFlags ? hexFlags->begin() : std::list<int>::const_iterator();
    int n = 0;
    for (int v : values) {
        const bool hex = hexFlags && flag != hexFlags->end() && *flag == 1;
        if (hexFlags && flag != hexFlags->end())
            ++flag;
        // The cast to quint32 prints a negative cell as its 32-bit pattern: -1 becomes 0xffffffff
        // in hex or 4294967295 in decimal. Values {1, 16} with flags {0, 1} and perLine 1 give "1;
        // \n0x10; \n".
        text += hex ? QStringLiteral("0x") + QString::number(quint32(v), 16) : QString::number(quint32(v));
        text += QStringLiteral("; ");
        // A perLine of 0 or less never breaks a line. With 2, a break follows the second, fourth
        // and every further even value.
        if (perLine > 0 && ++n % perLine == 0)
            text += QLatin1Char('\n');
    }
    return text;
}

// The same layout as integerText, for string values. A null entry prints as an empty string
// followed by "; ".
QString stringsText(const std::list<std::string *> &values, int perLine)
{
    QString text;
    int n = 0;
    for (const std::string *s : values) {
        text += fromLocal(s) + QStringLiteral("; ");
        if (perLine > 0 && ++n % perLine == 0)
            text += QLatin1Char('\n');
    }
    return text;
}

QString descriptsText(prop *p)
{
    std::list<std::string *> *descripts = nullptr;
    QString text;
    // A failed call or a null list leaves the text empty. Each description ends with a newline,
    // which the property table trims off.
    if (p->getDescripts(&descripts) == 0 && descripts)
        for (const std::string *d : *descripts)
            text += fromLocal(d) + QLatin1Char('\n');
    return text;
}

// A property list as rows: a MATCH that names the same node as the one just
// before it is listed once.
template <typename F>
void forEachListedProp(std::list<prop *> *props, QString &lastMatchName, F &&f)
{
    if (!props)
        return;
    // lastMatchName is caller state and is cleared on every call, so only adjacent duplicates
    // within one list are dropped. MATCH a, MATCH b, MATCH a lists all three rows.
    lastMatchName.clear();
    for (prop *p : *props) {
        if (p->getType() == VALUE_TYPE_MATCH) {
            const QString name = fromLocal(p->getName());
            if (name == lastMatchName)
                continue;
            lastMatchName = name;
        }
        f(p);
    }
}

// Slot 1 has no suffix in the form; slots 2 to 16 are found by object name. Each list therefore
// has 16 entries in slot order, and edits[i] belongs to buttons[i].
QList<QLineEdit *> optionEdits(Ui::PageKernelDtd &ui)
{
    QList<QLineEdit *> edits;
    edits << ui.lineEdit_ChoiceOption;
    for (int i = 2; i <= 16; ++i)
        edits << ui.groupBox_Prop->findChild<QLineEdit *>(QStringLiteral("lineEdit_ChoiceOption_%1").arg(i));
    return edits;
}

QList<QPushButton *> optionButtons(Ui::PageKernelDtd &ui)
{
    QList<QPushButton *> buttons;
    buttons << ui.pushButton_ChoiceOption;
    for (int i = 2; i <= 16; ++i)
        buttons << ui.groupBox_Prop->findChild<QPushButton *>(QStringLiteral("pushButton_ChoiceOption_%1").arg(i));
    return buttons;
}

// All 16 choice slots are emptied and hidden. showDtdValue shows again only as many as a CHOICE
// has alternatives.
void hideOptionSlots(Ui::PageKernelDtd &ui)
{
    for (QLineEdit *edit : optionEdits(ui)) {
        edit->clear();
        edit->hide();
    }
    for (QPushButton *button : optionButtons(ui))
        button->hide();
}

// Exactly one of the device table, the property table and the value panel shows.
enum class DtdView { Devices, Properties, Value };

void showView(Ui::PageKernelDtd &ui, DtdView view)
{
    // Switching views goes through this one place, so the three widgets never show together.
    ui.tableWidget_DTD->setVisible(view == DtdView::Devices);
    ui.tableWidget_DTD_2->setVisible(view == DtdView::Properties);
    ui.groupBox_Prop->setVisible(view == DtdView::Value);
}

void showEmptyDeviceTable(Ui::PageKernelDtd &ui)
{
    // Signals are blocked so that clearing the table does not send cellChanged into
    // handleDeviceEnablechange.
    const QSignalBlocker block(ui.tableWidget_DTD);
    ui.tableWidget_DTD->clear();
    ui.tableWidget_DTD->setRowCount(0);
    ui.tableWidget_DTD->setColumnCount(2);
    ui.tableWidget_DTD->setHorizontalHeaderLabels({Wrightbench::tr("Device"), Wrightbench::tr("Status")});
    ui.tableWidget_DTD->setColumnWidth(0, 460);
    ui.tableWidget_DTD->setColumnWidth(1, 160);
    showView(ui, DtdView::Devices);
}

void fillPropTable(Ui::PageKernelDtd &ui, KernelDtdPageState &page)
{
    QTableWidget *table = ui.tableWidget_DTD_2;
    // Rebuilds the table from page.shownProps. A null list leaves only the headers.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({Wrightbench::tr("name"), Wrightbench::tr("descripts")});
    table->setColumnWidth(0, 220);
    table->setColumnWidth(1, 400);
    forEachListedProp(page.shownProps, page.lastMatchName, [&](prop *p) {
        // Properties above the chosen show level are left out. With showLevel 2, a property of
        // level 3 gets no row.
        if (p->getShowLevel() > page.showLevel)
            return;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(fromLocal(p->getName())));
        table->setItem(row, 1, new QTableWidgetItem(descriptsText(p).trimmed()));
    });
    table->resizeRowsToContents();
    showView(ui, DtdView::Properties);
}

QStandardItem *propItem(prop *p)
{
    auto *item = new QStandardItem(fromLocal(p->getName()));
    item->setEditable(false);
    // The type travels with the tree item, so handlePropChoice and handleDoubleClickShowProp can
    // find MATCH nodes without the parser.
    item->setData(int(p->getType()), kTypeRole);
    return item;
}

} // namespace

// ---------------------------------------------------------------- state

KernelDtdPageState::KernelDtdPageState() = default;
KernelDtdPageState::~KernelDtdPageState() = default;
KernelDtdPageState::KernelDtdPageState(KernelDtdPageState &&) noexcept = default;
KernelDtdPageState &KernelDtdPageState::operator=(KernelDtdPageState &&) noexcept = default;

void KernelDtdPageState::reset()
{
    // The tree goes before the parser its items were read from.
    QStandardItemModel *model = treeModel;
    if (model)
        model->clear();
    *this = KernelDtdPageState();
    // A default state has no model. Without putting the model back, the next LoadVellum would
    // dereference a null treeModel.
    treeModel = model;
}

// ---------------------------------------------------------------- set-up

void Wrightbench::setUpKernelDtdPage()
{
    // The model is parented to the tree view, so the view owns it; reset keeps the pointer across
    // unpacks.
    kernelDtdPage->treeModel = new QStandardItemModel(uiDtd->treeView_Kernal);
    uiDtd->treeView_Kernal->setModel(kernelDtdPage->treeModel);
    // The device table shows first; the property table and the value panel
    // take its place as the user goes down the tree.
    showEmptyDeviceTable(*uiDtd);
    uiDtd->tableWidget_DTD_2->setSelectionBehavior(QAbstractItemView::SelectRows);
    uiDtd->tableWidget_DTD->setEditTriggers(QAbstractItemView::NoEditTriggers);
    uiDtd->tableWidget_DTD->horizontalHeader()->setStretchLastSection(true);
    uiDtd->tableWidget_DTD_2->horizontalHeader()->setStretchLastSection(true);
    uiDtd->textEdit_DtdValue->setReadOnly(true);
    uiDtd->textEdit_PropetyDescripts->setReadOnly(true);
    hideOptionSlots(*uiDtd);
    // Set before the currentIndexChanged connection further down, so this call does not run
    // handleDtdShowListLevelChange. That slot maps index i to level i+1.
    uiDtd->comboBox_DTDShowLevel->setCurrentIndex(2);
    // Prev and Next wait for a search with results.
    uiDtd->DTDKernelPreBtn->setEnabled(false);
    uiDtd->DTDKernelNextBtn->setEnabled(false);

    connect(uiDtd->treeView_Kernal, &QTreeView::clicked, this, &Wrightbench::HandleTreeViewClicked);
    // handleLoadVellum and LoadVellum block this combo box's signals while they fill it. Only a
    // choice by the user reloads through here.
    connect(uiDtd->comboBox_DTDChoose, &QComboBox::currentIndexChanged, this, &Wrightbench::handleDtdFileChange);
    // cellChanged also fires for changes made in code. Every fill of the device table therefore
    // blocks its signals.
    connect(uiDtd->tableWidget_DTD, &QTableWidget::cellChanged, this, &Wrightbench::handleDeviceEnablechange);
    connect(uiDtd->tableWidget_DTD_2, &QTableWidget::itemDoubleClicked, this, &Wrightbench::handleDoubleClickShowProp);
    connect(uiDtd->comboBox_DTDShowLevel, &QComboBox::currentIndexChanged, this,
            &Wrightbench::handleDtdShowListLevelChange);
    // All 16 choice buttons share one slot; handlePropChoice tells them apart through sender().
    for (QPushButton *button : optionButtons(*uiDtd))
        connect(button, &QPushButton::clicked, this, &Wrightbench::handlePropChoice);
    connect(uiDtd->DTDModifyButton, &QPushButton::clicked, this, &Wrightbench::handleDTDModifyBtn);
    connect(uiDtd->MatchBackButton, &QPushButton::clicked, this, &Wrightbench::handleMatchBackButton);
    connect(uiDtd->DTDKernelFindBtn, &QPushButton::clicked, this, &Wrightbench::handleDTDKernelFindBtn);
    // Return in the search field runs the same search as the Find button.
    connect(uiDtd->lineEdit_KernelDTD, &QLineEdit::returnPressed, this, &Wrightbench::handleDTDKernelFindBtn);
    connect(uiDtd->DTDKernelPreBtn, &QPushButton::clicked, this, &Wrightbench::handleDTDKernelPreBtn);
    connect(uiDtd->DTDKernelNextBtn, &QPushButton::clicked, this, &Wrightbench::handleDTDKernelNextBtn);
    connect(uiDtd->DTDFileEdit_Btn, &QPushButton::clicked, this, &Wrightbench::handleDTDFileEditBtn);
    connect(uiDtd->DTSShowBtn, &QPushButton::clicked, this, &Wrightbench::handleDTSBtn);
    connect(uiDtd->DTBGenerateBtn, &QPushButton::clicked, this, &Wrightbench::handleDTBGenerateBtn);
}

// ---------------------------------------------------------------- loading

void Wrightbench::handleLoadVellum()
{
    KernelDtdPageState &page = *kernelDtdPage;
    // Everything of the previous package goes (its parser, files, tree and
    // positions), also when this one has no DTD file; the level chosen stays.
    const int level = page.showLevel;
    page.reset();
    page.showLevel = level;
    showEmptyDeviceTable(*uiDtd);

    // The names are file names relative to kLevel1. They are kept for handleDTBGenerateBtn, which
    // picks between combining and copying by their count.
    const QStringList names = deviceTreeDescriptions();
    page.deviceTreeFiles = names;

    {
        const QSignalBlocker block(uiDtd->comboBox_DTDChoose);
        uiDtd->comboBox_DTDChoose->clear();
        uiDtd->comboBox_DTDChoose->addItems(names);
    }

    // Every DTD file gets its DTS, also one the parser cannot read.
    for (const QString &name : names) {
        const QString dtd = kLevel1 + name;
        // completeBaseName drops only the last suffix: board.v2.dtd gives ./tmp/board.v2.dts.
        const QString dts = kTmp + QFileInfo(name).completeBaseName() + QStringLiteral(".dts");
        // Each file gets a throwaway parser. A failed init is only logged, and genDtsFileFromDtd
        // still runs from the file path.
        dtd_parser parser;
        QByteArray dtdName = QFile::encodeName(dtd);
        if (parser.init(dtdName.data()) < 0)
            logInfo(QStringLiteral("normal parse dtdfile failed!"));
        if (parser.genDtsFileFromDtd(dtdName.constData(), QFile::encodeName(dts).constData()) != 0)
            logWarning(QStringLiteral("cannot generate %1 from %2").arg(dts, dtd));
    }

    // With no DTD file, the page keeps the empty device table and an empty combo box.
    if (names.isEmpty())
        return;
    page.dtdPath = kLevel1 + names.front();
    // LoadVellum writes the first file's DTS again with its own parser. For a name ending in .dtd
    // this is the same path the loop wrote.
    LoadVellum(page.dtdPath);
    // The selection is set with signals blocked, so handleDtdFileChange does not load the same
    // file a second time.
    const QSignalBlocker block(uiDtd->comboBox_DTDChoose);
    uiDtd->comboBox_DTDChoose->setCurrentIndex(uiDtd->comboBox_DTDChoose->findText(names.front(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void Wrightbench::handleDtdFileChange()
{
    // The combo box text is a file name relative to kLevel1.
    kernelDtdPage->dtdPath = kLevel1 + uiDtd->comboBox_DTDChoose->currentText();
    LoadVellum(kernelDtdPage->dtdPath);
}

void Wrightbench::LoadVellum(const QString &path)
{
    KernelDtdPageState &page = *kernelDtdPage;
    // loaded is only false before the first load after a reset. That first call has nothing to
    // clear.
    if (page.loaded) {
        page.treeModel->clear();
        uiDtd->treeView_Kernal->reset();
        // The parser is freed only after the model and view are cleared, since tree lookups go
        // through it.
        page.parser.reset();
        showEmptyDeviceTable(*uiDtd);
    }
    // Nothing of the previous parser may be used again.
    page.currentModule = nullptr;
    page.currentDevice = nullptr;
    page.currentProp = nullptr;
    page.shownProps = nullptr;
    // Search results point into the tree that is about to be rebuilt, so the search starts over.
    page.findResults.clear();
    page.findPosition = 0;
    // parsed stays false until init succeeds. handleDeviceEnablechange, handleDTDModifyBtn and
    // showDtdTreeItem all check it.
    page.parsed = false;

    page.loaded = true;
    page.parser = std::make_unique<dtd_parser>();
    page.dtdPath = path;
    // The text after the last slash. A path without a slash keeps all of it, since lastIndexOf
    // returns -1.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QString dtsName = fileName;
    // A .dtd suffix is dropped in any letter case: ./tmp/level1/board.DTD gives ./tmp/board.dts.
    // Any other name keeps its full text, so board.txt gives ./tmp/board.txt.dts.
    if (dtsName.endsWith(QLatin1String(".dtd"), Qt::CaseInsensitive))
        dtsName.chop(4);
    page.dtsPath = kTmp + dtsName + QStringLiteral(".dts");

    QByteArray dtdName = QFile::encodeName(path);
    // On a parse failure the parser stays with parsed false and the tree stays empty. The user
    // sees the parser's last message and is sent to Edit DTD.
    if (page.parser->init(dtdName.data()) < 0) {
        logInfo(QStringLiteral("failed parse dtdfile!"));
        const QString why = QString::fromLocal8Bit(page.parser->lastMessage().c_str()).trimmed();
        warningBox(this, tr("Warning"),
                   tr("%1 cannot be parsed; correct it with Edit DTD. %2").arg(fileName, why));
        return;
    }
    page.parsed = true;
    logInfo(QStringLiteral("generate dts file"));
    // A failed DTS write is only logged; the tree is still built.
    if (page.parser->genDtsFile(QFile::encodeName(page.dtsPath).constData()) != 0)
        logWarning(QStringLiteral("cannot write %1").arg(page.dtsPath));
    std::list<class module *> *modules = page.parser->getModules();
    if (!modules) {
        logInfo(QStringLiteral("parser getModules failed!"));
        return;
    }
    logInfo(QStringLiteral("parser getModules success!"));

    QStandardItem *root = page.treeModel->invisibleRootItem();
    // Builds modules at depth 1, devices at depth 2 and properties at depth 3. A MATCH gets its
    // sub-properties at depth 4, the depths showDtdTreeItem branches on.
    for (class module *m : *modules) {
        auto *moduleItem = new QStandardItem(selfName(m->getSelf()));
        moduleItem->setEditable(false);
        root->appendRow(moduleItem);
        for (device *d : *m->getDevice()) {
            auto *deviceItem = new QStandardItem(selfName(d->getSelf()));
            deviceItem->setEditable(false);
            moduleItem->appendRow(deviceItem);
            // Adjacent MATCH entries with the same name become a single tree row.
            forEachListedProp(d->getProps(), page.lastMatchName, [&](prop *p) {
                QStandardItem *item = propItem(p);
                deviceItem->appendRow(item);
                if (p->getType() == VALUE_TYPE_MATCH)
                    for (prop *sub : *p->getProps())
                        item->appendRow(propItem(sub));
            });
        }
    }
}

// ---------------------------------------------------------------- tree

void Wrightbench::HandleTreeViewClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Each opened position is pushed as a persistent index. This includes search hits, choice
    // jumps and double clicks, which all call this slot; handleMatchBackButton walks the list
    // back.
    kernelDtdPage->history << QPersistentModelIndex(index);
    showDtdTreeItem(index);
}

void Wrightbench::showDtdTreeItem(const QModelIndex &index)
{
    KernelDtdPageState &page = *kernelDtdPage;
    // Nothing is shown before a successful parse.
    if (!index.isValid() || !page.parser || !page.parsed)
        return;
    const int depth = depthOf(index);
    // Each level is looked up in the parser by the text shown in the tree.
    auto textAt = [](const QModelIndex &i) { return toLocal(i.data().toString()); };

    // A module lists its devices in the device table, one status checkbox per device.
    if (depth == 1) {
        showEmptyDeviceTable(*uiDtd);
        std::string name = textAt(index);
        page.currentModule = page.parser->findModule(name);
        page.currentDevice = nullptr;
        page.currentProp = nullptr;
        if (!page.currentModule) {
            logInfo(QStringLiteral("parser getDevice failed!"));
            return;
        }
        QTableWidget *table = uiDtd->tableWidget_DTD;
        // The blocker lasts until the return, so filling the status cells does not reach
        // handleDeviceEnablechange.
        const QSignalBlocker block(table);
        for (device *d : *page.currentModule->getDevice()) {
            const int row = table->rowCount();
            table->insertRow(row);
            table->setItem(row, 0, new QTableWidgetItem(selfName(d->getSelf())));
            auto *status = new QTableWidgetItem();
            switch (d->ifEnable()) {
            case DEVICE_ENABLED:
                status->setCheckState(Qt::Checked);
                break;
            case DEVICE_DISABLED:
                status->setCheckState(Qt::Unchecked);
                break;
            default:
                // Without a status a device is always on: the cell cannot be switched.
                status->setCheckState(Qt::Checked);
                status->setFlags(status->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
                break;
            }
            table->setItem(row, 1, status);
        }
        return;
    }

    // Climbs to the module and device names. At depth 3 the parent is the device; at depth 4 the
    // device is two levels up, above the MATCH.
    std::string moduleName;
    std::string deviceName;
    if (depth == 2) {
        moduleName = textAt(index.parent());
        deviceName = textAt(index);
    } else if (depth == 3) {
        moduleName = textAt(index.parent().parent());
        deviceName = textAt(index.parent());
    } else {
        moduleName = textAt(index.parent().parent().parent());
        deviceName = textAt(index.parent().parent());
    }
    page.currentModule = page.parser->findModule(moduleName);
    page.currentDevice = page.currentModule ? page.currentModule->findDevice(deviceName) : nullptr;
    // Choice slots are hidden on every move below module level, so one CHOICE's slots never stay
    // on for another property.
    hideOptionSlots(*uiDtd);
    if (!page.currentDevice) {
        logInfo(QStringLiteral("parser getDevice failed!"));
        return;
    }

    // A device lists its properties in the property table, and no property is current.
    if (depth == 2) {
        page.currentProp = nullptr;
        page.shownProps = page.currentDevice->getProps();
        fillPropTable(*uiDtd, page);
        return;
    }

    prop *p = nullptr;
    if (depth == 3) {
        std::string name = textAt(index);
        p = page.currentDevice->findProp(name);
    } else {
        std::string matchName = textAt(index.parent());
        prop *match = page.currentDevice->findProp(matchName);
        std::string name = textAt(index);
        p = match ? match->findProp(name) : nullptr;
    }
    page.currentProp = p;
    if (!p) {
        logInfo(QStringLiteral("parser getProp failed!"));
        return;
    }
    // A MATCH has no single value, so its sub-properties are listed in the property table instead.
    if (p->getType() == VALUE_TYPE_MATCH) {
        page.shownProps = p->getProps();
        fillPropTable(*uiDtd, page);
        return;
    }
    showView(*uiDtd, DtdView::Value);
    // Modify is enabled for every value shown; showDtdValue may disable it again for a CHOICE.
    uiDtd->DTDModifyButton->setEnabled(true);
    uiDtd->label_PropetyName->setText(fromLocal(p->getName()));
    // qBound keeps the index within the five words; a type of -1 shows "Choice".
    uiDtd->label_PropetyType->setText(tr(kTypeWords[qBound(0, int(p->getType()), 4)]));
    uiDtd->textEdit_PropetyDescripts->setPlainText(descriptsText(p));
    showDtdValue(depth == 4);
}

// The shown property's value in the panel; a sub-property shows only
// integers and strings.
void Wrightbench::showDtdValue(bool subProperty)
{
    KernelDtdPageState &page = *kernelDtdPage;
    prop *p = page.currentProp;
    uiDtd->textEdit_DtdValue->clear();
    if (!p)
        return;
    // perLine sets where integerText and stringsText break lines.
    const int perLine = p->getValPerLine();
    switch (p->getType()) {
    case VALUE_TYPE_U32: {
        void *values = nullptr;
        std::list<int> *hex = nullptr;
        // The value comes as a void pointer to a list of ints, with optional hex flags. A failed
        // call or a null list leaves the panel empty.
        if (p->getValueWithFormat(&values, &hex) == 0 && values)
            uiDtd->textEdit_DtdValue->setPlainText(
                integerText(*static_cast<std::list<int> *>(values), hex, perLine));
        break;
    }
    case VALUE_TYPE_STRING: {
        void *values = nullptr;
        if (p->getValue(&values) == 0 && values)
            uiDtd->textEdit_DtdValue->setPlainText(
                stringsText(*static_cast<std::list<std::string *> *>(values), perLine));
        break;
    }
    case VALUE_TYPE_CHOICE: {
        if (subProperty)
            break;
        std::list<std::string *> *alternatives = nullptr;
        // Alternatives fill the slots in order. Past 16, the remaining ones are not shown.
        p->getOptionalValue(&alternatives);
        const QList<QLineEdit *> edits = optionEdits(*uiDtd);
        const QList<QPushButton *> buttons = optionButtons(*uiDtd);
        int j = 0;
        if (alternatives)
            for (const std::string *name : *alternatives) {
                if (j >= edits.size())
                    break;
                edits[j]->setText(fromLocal(name));
                edits[j]->show();
                buttons[j]->show();
                ++j;
            }
        void *values = nullptr;
        p->getValue(&values);
        // The chosen names are joined with ';' and no space, unlike integers and strings.
        auto *current = static_cast<std::list<std::string *> *>(values);
        QString text;
        if (current)
            for (const std::string *s : *current)
                text += fromLocal(s) + QLatin1Char(';');
        uiDtd->textEdit_DtdValue->setPlainText(text);
        // Only the counts are compared. With 3 alternatives and 3 chosen names, Modify is
        // disabled.
        if (alternatives && current && alternatives->size() == current->size())
            uiDtd->DTDModifyButton->setEnabled(false);
        break;
    }
    default:
        break;
    }
}

void Wrightbench::handleDtdShowListLevelChange()
{
    // Index 2 gives level 3. The table is refilled only while the property table shows; otherwise
    // the level applies at the next fillPropTable.
    kernelDtdPage->showLevel = uiDtd->comboBox_DTDShowLevel->currentIndex() + 1;
    if (!uiDtd->tableWidget_DTD_2->isHidden())
        fillPropTable(*uiDtd, *kernelDtdPage);
}

void Wrightbench::handleDeviceEnablechange(int row, int column)
{
    // Column 0 holds the device name; only a change in the status column acts.
    if (column == 0)
        return;
    KernelDtdPageState &page = *kernelDtdPage;
    QTableWidget *table = uiDtd->tableWidget_DTD;
    QTableWidgetItem *status = table->item(row, column);
    QTableWidgetItem *nameItem = table->item(row, column - 1);
    if (!status || !nameItem)
        return;
    // The check state after the user's click is the state requested.
    const bool on = status->checkState() == Qt::Checked;
    // Restores the previous check with signals blocked, so the revert does not enter this slot
    // again.
    auto undo = [&] {
        const QSignalBlocker block(table);
        status->setCheckState(on ? Qt::Unchecked : Qt::Checked);
    };
    if (!page.parsed || !page.currentModule) {
        undo();
        errorBox(this, tr("Error"), tr("The DTD file could not be parsed: nothing can be changed."));
        return;
    }
    std::string name = toLocal(nameItem->text());
    device *d = page.currentModule->findDevice(name);
    // A nonzero setEnable result counts as failure, like a device not found.
    if (!d || d->setEnable(on) != 0) {
        undo();
        errorBox(this, tr("error"), tr("Set values failed!"));
        return;
    }
    // The DTS is written again only after the DTD is saved; its own result is not checked.
    if (!saveDtd())
        return;
    page.parser->genDtsFile(QFile::encodeName(page.dtsPath).constData());
}

// Writes the DTD file shown; a failure is reported.
bool Wrightbench::saveDtd()
{
    KernelDtdPageState &page = *kernelDtdPage;
    // The DTD file is overwritten in place at dtdPath under kLevel1. A nonzero result means
    // failure.
    if (page.parser->saveFile(QFile::encodeName(page.dtdPath).constData()) == 0)
        return true;
    errorBox(this, tr("error"), tr("Failed to save %1").arg(page.dtdPath));
    return false;
}

void Wrightbench::handlePropChoice()
{
    // The button that was clicked, else the one under the mouse, else the first slot.
    const QList<QPushButton *> buttons = optionButtons(*uiDtd);
    const QList<QLineEdit *> edits = optionEdits(*uiDtd);
    // Through a signal, sender() is the clicked button. Called any other way, sender() gives no
    // button, so indexOf returns -1 and the cursor test runs.
    qsizetype slot = buttons.indexOf(qobject_cast<QPushButton *>(sender()));
    if (slot < 0)
        for (qsizetype i = 0; i < buttons.size(); ++i)
            if (buttons[i]->rect().contains(buttons[i]->mapFromGlobal(QCursor::pos()))) {
                slot = i;
                break;
            }
    if (slot < 0)
        slot = 0;
    const QString name = edits[slot]->text();
    if (name.isEmpty())
        return;
    // Exact, case-sensitive text anywhere in the tree. Only a MATCH item is taken, and it is
    // opened as a click, so the jump enters the history. With no MATCH of that name, nothing
    // happens.
    const QList<QStandardItem *> found =
        kernelDtdPage->treeModel->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive);
    for (QStandardItem *item : found)
        if (item->data(kTypeRole).toInt() == VALUE_TYPE_MATCH) {
            const QModelIndex index = item->index();
            uiDtd->treeView_Kernal->setCurrentIndex(index);
            HandleTreeViewClicked(index);
            return;
        }
}

void Wrightbench::handleDoubleClickShowProp(QTableWidgetItem *item)
{
    if (!item)
        return;
    // The name comes from column 0, whichever cell was double clicked.
    QTableWidgetItem *nameItem = uiDtd->tableWidget_DTD_2->item(item->row(), 0);
    if (!nameItem)
        return;
    const QModelIndex current = uiDtd->treeView_Kernal->currentIndex();
    const int depth = depthOf(current);
    // Only a device (depth 2) or a MATCH (depth 3) fills the property table with its children; at
    // any other position the double click is ignored.
    if (depth != 2 && !(depth == 3 && current.data(kTypeRole).toInt() == VALUE_TYPE_MATCH))
        return;
    const QAbstractItemModel *model = current.model();
    // The first child whose text equals the row's name is opened.
    for (int row = 0; row < model->rowCount(current); ++row) {
        const QModelIndex child = model->index(row, 0, current);
        if (child.data().toString() == nameItem->text()) {
            uiDtd->treeView_Kernal->setCurrentIndex(child);
            HandleTreeViewClicked(child);
            return;
        }
    }
}

void Wrightbench::handleMatchBackButton()
{
    QList<QPersistentModelIndex> &history = kernelDtdPage->history;
    // Positions of a tree that was reloaded since are gone.
    history.removeIf([](const QPersistentModelIndex &i) { return !i.isValid(); });
    if (history.isEmpty())
        return;
    // The last entry is usually the position shown now, pushed when it was opened. It is dropped
    // to reach the one before: with history [A, B] and B shown, B goes and A is shown.
    if (history.constLast() == QPersistentModelIndex(uiDtd->treeView_Kernal->currentIndex())) {
        history.removeLast();
        if (history.isEmpty())
            return;
    }
    const QModelIndex target = history.takeLast();
    uiDtd->treeView_Kernal->setCurrentIndex(target);
    // showDtdTreeItem is called directly, so going back pushes nothing and repeated Back keeps
    // walking back.
    showDtdTreeItem(target);
}

// ---------------------------------------------------------------- search

void Wrightbench::handleDTDKernelFindBtn()
{
    KernelDtdPageState &page = *kernelDtdPage;
    const QString text = uiDtd->lineEdit_KernelDTD->text();
    if (text.isEmpty())
        return;
    page.findResults.clear();
    page.findPosition = 0;
    // MatchContains without MatchCaseSensitive matches case-insensitively anywhere in the tree.
    // Results keep the order findItems returns.
    for (QStandardItem *item : page.treeModel->findItems(text, Qt::MatchContains | Qt::MatchRecursive))
        page.findResults << QPersistentModelIndex(item->index());
    if (page.findResults.isEmpty()) {
        uiDtd->DTDKernelPreBtn->setEnabled(false);
        uiDtd->DTDKernelNextBtn->setEnabled(false);
        infoBox(nullptr, tr("info"), tr("Not found!"));
        return;
    }
    if (page.findResults.size() == 1) {
        uiDtd->DTDKernelPreBtn->setEnabled(true);
        uiDtd->DTDKernelNextBtn->setEnabled(false);
    } else {
        uiDtd->DTDKernelPreBtn->setEnabled(false);
        uiDtd->DTDKernelNextBtn->setEnabled(true);
    }
    // The first hit opens with findPosition still 0.
    const QModelIndex first = page.findResults.front();
    uiDtd->treeView_Kernal->setCurrentIndex(first);
    HandleTreeViewClicked(first);
}

void Wrightbench::handleDTDKernelPreBtn()
{
    KernelDtdPageState &page = *kernelDtdPage;
    if (page.findResults.isEmpty())
        return;
    // At the first hit a message is shown instead of moving.
    if (page.findPosition == 0) {
        infoBox(this, tr("info"), tr("first one!"));
        return;
    }
    --page.findPosition;
    uiDtd->DTDKernelPreBtn->setEnabled(page.findPosition > 0);
    uiDtd->DTDKernelNextBtn->setEnabled(true);
    const QModelIndex index = page.findResults.at(page.findPosition);
    uiDtd->treeView_Kernal->setCurrentIndex(index);
    HandleTreeViewClicked(index);
}

void Wrightbench::handleDTDKernelNextBtn()
{
    KernelDtdPageState &page = *kernelDtdPage;
    if (page.findResults.isEmpty())
        return;
    // findResults is not empty here, so size() - 1 is at least 0. At the last hit a message is
    // shown instead.
    if (page.findPosition >= page.findResults.size() - 1) {
        infoBox(this, tr("info"), tr("last one!"));
        return;
    }
    ++page.findPosition;
    uiDtd->DTDKernelPreBtn->setEnabled(true);
    uiDtd->DTDKernelNextBtn->setEnabled(page.findPosition < page.findResults.size() - 1);
    const QModelIndex index = page.findResults.at(page.findPosition);
    uiDtd->treeView_Kernal->setCurrentIndex(index);
    HandleTreeViewClicked(index);
}

// ---------------------------------------------------------------- modify

void Wrightbench::handleDTDModifyBtn()
{
    KernelDtdPageState &page = *kernelDtdPage;
    prop *p = page.currentProp;
    if (!page.parsed || !p) {
        errorBox(this, tr("Error"), tr("The DTD file could not be parsed: nothing can be changed."));
        return;
    }
    // The branch is chosen by the untranslated word. A MATCH or Invalid type takes the final
    // branch and returns without a change.
    const QString word = typeWord(p->getType());
    DtdProp dialog(this);
    dialog.setDescription(fromLocal(p->getName()), descriptsText(p), tr(kTypeWords[qBound(0, int(p->getType()), 4)]));
    // Depth 4 is a sub-property, which showDtdValue shows without choice slots.
    const bool sub = depthOf(uiDtd->treeView_Kernal->currentIndex()) == 4;

    // Integers and strings: the dialog edits the live list, Ok stores it.
    // False when the change stopped early.
    auto editList = [&](auto *live, int most, auto prepare) {
        // Values beyond what the dialog holds (kMaxCells integers, kMaxStrings strings) are
        // refused before it opens.
        if (live->size() > size_t(most)) {
            infoBox(this, tr("Info"), tr("%1 has too many values for this dialog: change it with Edit DTD.")
                                          .arg(fromLocal(p->getName())));
            return false;
        }
        prepare();
        // Cancel returns true. Nothing is stored, but the DTS is still written at the end.
        if (dialog.exec() != QDialog::Accepted)
            return true;
        // setValue gets the same list the dialog edited. The panel is refreshed whether or not it
        // was stored.
        const bool stored = p->setValue(live) == 0;
        showDtdValue(sub);
        if (!stored) {
            errorBox(this, tr("error"), tr("Set values failed!"));
            return false;
        }
        // saveDtd reports its own failure; the DTS is written either way.
        saveDtd();
        return true;
    };

    if (word == QLatin1String("U32")) {
        void *values = nullptr;
        std::list<int> *hex = nullptr;
        if (p->getValueWithFormat(&values, &hex) != 0 || !values) {
            errorBox(this, tr("Error"), tr("get Prop Value failed!"));
            return;
        }
        // live is the parser's own list, which the dialog changes in place.
        auto *live = static_cast<std::list<int> *>(values);
        if (!editList(live, DtdProp::kMaxCells, [&] { dialog.editIntegers(live, hex); }))
            return;
    } else if (word == QLatin1String("String")) {
        void *values = nullptr;
        if (p->getValue(&values) != 0 || !values) {
            errorBox(this, tr("Error"), tr("get Prop Value failed!"));
            return;
        }
        auto *live = static_cast<std::list<std::string *> *>(values);
        if (!editList(live, DtdProp::kMaxStrings, [&] { dialog.editStrings(live); }))
            return;
    } else if (word == QLatin1String("Choice")) {
        std::list<std::string *> *alternatives = nullptr;
        void *values = nullptr;
        p->getOptionalValue(&alternatives);
        p->getValue(&values);
        // Stands in when the parser returns no list, so the dialog always gets a list.
        static const std::list<std::string *> none;
        dialog.editChoice(alternatives ? *alternatives : none,
                          values ? *static_cast<std::list<std::string *> *>(values) : none);
        if (dialog.exec() == QDialog::Accepted) {
            // The chosen names are heap strings. If setValue fails, this slot deletes them.
            std::list<std::string *> chosen = dialog.takeChosenNames();
            if (p->setValue(&chosen) != 0) {
                for (std::string *s : chosen)
                    delete s;
                showDtdValue(sub);
                errorBox(this, tr("error"), tr("Set values failed!"));
                return;
            }
            // The panel shows the dialog's summary rather than reading the value back from the
            // parser.
            uiDtd->textEdit_DtdValue->setPlainText(dialog.summary());
            saveDtd();
        }
    } else {
        return;
    }
    // Reached after any branch that did not return early, including a cancelled dialog.
    page.parser->genDtsFile(QFile::encodeName(page.dtsPath).constData());
}

// ---------------------------------------------------------------- blob

// Compiles every DTS file of "./tmp/" but tarvo.dts into its blob beside it.
// A compiler failure shows the compiler's own words.
bool Wrightbench::compileDtsFiles()
{
    // Files of ./tmp in name order. Each DTS compiles to a blob of the same base name:
    // ./tmp/board.dts gives ./tmp/board.dtb.
    const QFileInfoList entries = QDir(kTmp).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != QLatin1String("dts") || entry.fileName() == QLatin1String("tarvo.dts"))
            continue;
        const QString base = entry.completeBaseName();
        const QString blob = kTmp + base + QStringLiteral(".dtb");
        const QString source = kTmp + base + QStringLiteral(".dts");
        QString why;
        // why receives the compiler's message. The first failure stops the loop, so later files
        // are not compiled.
        if (!compileDeviceTreeSource(source, blob, &why)) {
            infoBox(this, tr("Info"), tr("Not generate dtb file! ") + QLatin1Char('\n') + why);
            return false;
        }
    }
    return true;
}

void Wrightbench::handleDTBGenerateBtn()
{
    // A compile failure was already reported by compileDtsFiles.
    if (!compileDtsFiles())
        return;
    // The file list of the last handleLoadVellum decides between combining the blobs and copying a
    // single one.
    const QStringList &files = kernelDtdPage->deviceTreeFiles;
    const QString installed = kLevel1 + QStringLiteral("tarvo.dtb");
    QString error;
    if (files.size() > 1) {
        const QString image = kTmp + QStringLiteral("dt.img");
        // Any old image is removed first, so the existence check proves combine_dtbs wrote this
        // run's image.
        QFile::remove(image);
        if (combine_dtbs() != 0 || !QFileInfo::exists(image)) {
            errorBox(this, tr("error"), tr("Can not generate tarvo.dtb!"));
            return;
        }
        if (!replaceFileWithCopy(image, installed, &error)) {
            errorBox(this, tr("error"), tr("Copy tarvo.dtb failed!") + QLatin1Char('\n') + error);
            return;
        }
        infoBox(this, tr("Info"), tr("Generate tarvo.dtb file success! "));
    } else if (files.size() == 1) {
        QString base = files.front();
        base.chop(4);
        const QString blob = kTmp + base + QStringLiteral(".dtb");
        if (!replaceFileWithCopy(blob, kTmp + QStringLiteral("tarvo.dtb"), &error)
            || !replaceFileWithCopy(blob, installed, &error)) {
            errorBox(this, tr("error"), tr("Copy tarvo.dtb failed!") + QLatin1Char('\n') + error);
            return;
        }
        QFile::remove(blob);
        infoBox(this, tr("Info"), tr("Generate dtb file success! "));
    }
}
