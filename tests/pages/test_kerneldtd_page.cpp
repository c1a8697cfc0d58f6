// The KernelDTD page over the sample board's DTD file and small DTD files
// written here: the tree, the device table and its switches, the property
// table and show levels, the value panel, the property dialog for each kind
// of value, the search, and the generation of the blob with the outside
// device-tree compiler.

#include "pagetesting.h"

#include "core/runlog.h"
#include "pages/page_kerneldtd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// A small board: the second device has no status, the choice has every
// alternative referenced; %1 is the board identifier of a multi-DTB image.
const char kSmallDtd[] = "/dts-v1/;\n"
                         "//$$ MODULE = board\n"
                         "/ {\n"
                         "\torvanix-dt-id = \"%1\";\n"
                         "\tfan: fan {\n"
                         "\t\tcompatible = \"x,fan\";\n"
                         "\t};\n"
                         "\tled: led {\n"
                         "\t\tcompatible = \"x,led\";\n"
                         "\t};\n"
                         "\tpinctrl: pinctrl {\n"
                         "\t};\n"
                         "};\n"
                         "//$$ DEVICE = fan\n"
                         "//$$ PROP_STR 1 = status\n"
                         "//$$ PROP_U32 2 = speed\n"
                         "//$$ PROP_CHOICE \"fan_pins\" = pins\n"
                         "&fan {\n"
                         "\tstatus = \"okay\";\n"
                         "\tspeed = <0x0 0x10>;\n"
                         "\tpins = <&pa &pb>;\n"
                         "};\n"
                         "//$$ DEVICE = led\n"
                         "//$$ PROP_STR 1 = color\n"
                         "&led {\n"
                         "\tcolor = \"green\";\n"
                         "};\n"
                         "&pinctrl {\n"
                         "//$$ MATCH \"fan_pins\" = pa\n"
                         "//$$ PROP_U32 1 = drive\n"
                         "\tpa: pins-a {\n"
                         "\t\tdrive = <1>;\n"
                         "\t};\n"
                         "//$$ MATCH \"fan_pins\" = pb\n"
                         "\tpb: pins-b {\n"
                         "\t\tdrive = <2>;\n"
                         "\t};\n"
                         "};\n";

// Values the stored lines cannot take: a cell that is a macro name (the
// parser reads it as 0, and the line has no digits to replace), and
// references over two lines, which cannot grow.
const char kUnwritableDtd[] = "/dts-v1/;\n"
                              "//$$ MODULE = board\n"
                              "/ {\n"
                              "\tfan: fan {\n"
                              "\t};\n"
                              "\tpinctrl: pinctrl {\n"
                              "\t};\n"
                              "};\n"
                              "//$$ DEVICE = fan\n"
                              "//$$ PROP_U32 1 = speed\n"
                              "//$$ PROP_CHOICE \"fan_pins\" = pins\n"
                              "&fan {\n"
                              "\tspeed = <FAST>;\n"
                              "\tpins = <&pa\n"
                              "\t\t&pb>;\n"
                              "};\n"
                              "&pinctrl {\n"
                              "//$$ MATCH \"fan_pins\" = pa\n"
                              "\tpa: pins-a {\n"
                              "\t};\n"
                              "//$$ MATCH \"fan_pins\" = pb\n"
                              "\tpb: pins-b {\n"
                              "\t};\n"
                              "//$$ MATCH \"fan_pins\" = pc\n"
                              "\tpc: pins-c {\n"
                              "\t};\n"
                              "};\n";

QByteArray smallDtd(const char *id)
{
    // Fills the %1 placeholder of kSmallDtd with id, so two files that differ only in their board
    // identifier can be made for the combined-image test; the Latin-1 round trip holds because the
    // template and the identifiers passed are plain ASCII.
    return QString::fromLatin1(kSmallDtd).arg(QLatin1String(id)).toLatin1();
}

QByteArray sampleDtd()
{
    // Reads the sample from the source tree on every call, so each test starts from the untouched
    // file even after an earlier step has rewritten its copy under tmp/level1.
    return readFile(sourceDir() + QStringLiteral("/res/sample/tarvo_target.dtd"));
}

QString runLogText()
{
    // Reads back the whole file the RunLog singleton writes to; the tests search it for the
    // compiler command line with its result and for the compiler's own messages.
    return QString::fromLocal8Bit(readFile(RunLog::instance().fileName()));
}

QString fdtget(const QString &blob, const QString &node, const QString &property)
{
    // Runs the fdtget tool on a compiled blob and returns the printed value of one property,
    // trimmed of its trailing newline. The wait is capped at ten seconds; if the tool cannot start
    // or does not finish, whatever output arrived (possibly none) is returned and the comparison
    // in the test fails rather than blocking.
    QProcess p;
    p.start(QStringLiteral("fdtget"), {blob, node, property});
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The fixture drives the KernelDTD tab of the page window. load writes DTD files and asks the
// window to read them, the accessors find widgets by object name, and clickPath and modify call
// the page's handlers directly or answer its modal dialogs, so every step finishes before the next
// check runs.
class KernelDtdPage : public PageWindowTest
{
protected:
    void load(const QMap<QString, QByteArray> &files)
    {
        // All files are written before the page is shown and loaded, so the directory scan sees
        // them. An empty map writes nothing and just reloads what tmp/level1 already holds, which
        // later steps use after writing a file themselves. A failed ASSERT here returns from this
        // helper only; the test body goes on.
        for (auto f = files.begin(); f != files.end(); ++f)
            ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/") + f.key(), f.value()));
        // The tab must be the current one before loading, because several checks below read
        // isVisible on widgets of this tab.
        showPage(ShowLevel::DeviceTree, 0, QStringLiteral("tab_KernalDTD"));
        window->handleLoadVellum();
    }
    QTreeView *tree() { return child<QTreeView>(*window, QStringLiteral("treeView_Kernal")); }
    // qobject_cast gives null if the tree holds a model of another type; every tree walk below
    // goes through this pointer.
    QStandardItemModel *model() { return qobject_cast<QStandardItemModel *>(tree()->model()); }
    QTableWidget *devices() { return child<QTableWidget>(*window, QStringLiteral("tableWidget_DTD")); }
    QTableWidget *props() { return child<QTableWidget>(*window, QStringLiteral("tableWidget_DTD_2")); }
    QGroupBox *panel() { return child<QGroupBox>(*window, QStringLiteral("groupBox_Prop")); }
    // The panel writes each row of cells joined by "; " and ends every row with a newline, e.g.
    // "0x3c; 0x78; \n0x1e; 0x3c; \n" for a property of two rows of two cells.
    QString value() { return child<QTextEdit>(*window, QStringLiteral("textEdit_DtdValue"))->toPlainText(); }
    QPushButton *button(const char *name) { return child<QPushButton>(*window, QLatin1String(name)); }

    // Clicks the tree item at path ("module/device/property").
    QModelIndex clickPath(const QString &path)
    {
        // The invalid index stands for the model's root, so the first name of the path is looked
        // up among the top-level items.
        QModelIndex at;
        for (const QString &name : path.split(QLatin1Char('/'))) {
            QModelIndex next;
            // Every row is scanned and the last match kept, so if two siblings share a name the
            // later one is chosen.
            for (int row = 0; row < model()->rowCount(at); ++row)
                if (model()->index(row, 0, at).data().toString() == name)
                    next = model()->index(row, 0, at);
            EXPECT_TRUE(next.isValid()) << qPrintable(path);
            // A missing step has already been reported with the whole path; the invalid index
            // returned makes a caller such as rowCount(pins) look at the root instead.
            if (!next.isValid())
                return {};
            at = next;
        }
        // Setting the view's current index before calling the handler keeps the selection in step
        // with what the page shows; tests later read currentIndex to see where a jump or search
        // landed.
        tree()->setCurrentIndex(at);
        window->HandleTreeViewClicked(at);
        return at;
    }
    QStringList column(QTableWidget *table, int column)
    {
        QStringList texts;
        // Every row must have an item in that column; a missing cell is a null pointer here.
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, column)->text();
        return texts;
    }
    QStringList topLevel()
    {
        QStringList names;
        // These are the MODULE names of the loaded DTD, in the order the tree holds them.
        for (int row = 0; row < model()->rowCount(); ++row)
            names << model()->item(row)->text();
        return names;
    }
    // Runs Modify with handler answering the property dialog.
    QStringList modify(ModalAnswerer::Handler handler)
    {
        // The answerer is installed before the click so the modal dialog that Modify opens is
        // handled while the click is still running. boxes then lists what was shown: the property
        // dialog's own entry, Property Value, followed by any message box raised while it was
        // open.
        ModalAnswerer answerer({std::move(handler)});
        button("DTDModifyButton")->click();
        return boxes(answerer);
    }
};

// Presses a button of the dialog from the event loop: a box it opens is
// then answered like any other.
void pressLater(QWidget *dialog, const char *name)
{
    // The queued call runs after the handler has returned, inside the dialog's modal loop, so the
    // dialog is already executing when its button fires. A wrong name gives a null receiver, and
    // the invoke does nothing.
    QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QLatin1String(name)), "click", Qt::QueuedConnection);
}

// Sets the cells of the property dialog and presses Ok once; Cancel when it
// is still open the next time.
ModalAnswerer::Handler fillCells(const QStringList &texts)
{
    // The counter sits behind a shared_ptr so every copy the std::function makes shares one count.
    // A second call means the dialog stayed open after Ok because a cell was refused; Cancel then
    // closes it so modify can return.
    auto calls = std::make_shared<int>(0);
    return [texts, calls](QWidget *w) {
        if ((*calls)++ > 0) {
            pressLater(w, "pushButton_CanCel");
            return;
        }
        // A null QString leaves that cell as the dialog filled it, while an empty one clears it.
        // For example, {null, "0x80", null, "0x0"} changes only cells 1 and 3 of key-window.
        for (int i = 0; i < texts.size(); ++i)
            if (!texts[i].isNull())
                w->findChild<QLineEdit *>(QStringLiteral("lineEdit_Value_%1").arg(i))->setText(texts[i]);
        pressLater(w, "pushButton_OK");
    };
}

} // namespace

TEST_F(KernelDtdPage, ListsTheDtdFilesButTarvoAndBuildsTheTree)
{
    // A file named tarvo.dtd alone is not offered: the combo box stays empty and no tree is built.
    load({{QStringLiteral("tarvo.dtd"), sampleDtd()}});
    auto *files = child<QComboBox>(*window, QStringLiteral("comboBox_DTDChoose"));
    EXPECT_EQ(files->count(), 0);
    EXPECT_EQ(model()->rowCount(), 0);

    // tarvo.dtd is still in tmp/level1 from the first load, so a count of one shows it stays
    // excluded when a listed file sits beside it.
    load({{QStringLiteral("tarvo_target.dtd"), sampleDtd()}});
    EXPECT_EQ(files->count(), 1);
    EXPECT_EQ(files->currentText(), QStringLiteral("tarvo_target.dtd"));
    EXPECT_EQ(topLevel(), (QStringList{QStringLiteral("peripherals"), QStringLiteral("media")}));
    // Every DTD file has its DTS, without the annotations.
    const QByteArray dts = readFile(QStringLiteral("tmp/tarvo_target.dts"));
    EXPECT_TRUE(dts.contains("current-speed = <115200>;"));
    EXPECT_FALSE(dts.contains("//$$"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/tarvo.dts")));
    // A MATCH node appears under the device before it, with its properties.
    const QModelIndex pins = clickPath(QStringLiteral("peripherals/uart_AO/uart_ao_a_pins"));
    // The MATCH node has exactly one child, its only property, groups, which is also the only row
    // of the property table.
    EXPECT_EQ(model()->rowCount(pins), 1);
    EXPECT_TRUE(props()->isVisible());
    EXPECT_EQ(column(props(), 0), QStringList{QStringLiteral("groups")});

    // The list belongs to one package: a new unpack forgets it.
    KernelDtdPageState state;
    // Two files make the state report a combined device tree; reset must empty the list, or a
    // later single-file package would still be combined.
    state.deviceTreeFiles = {QStringLiteral("a.dtd"), QStringLiteral("b.dtd")};
    EXPECT_TRUE(state.usesCombinedDeviceTree());
    state.reset();
    EXPECT_TRUE(state.deviceTreeFiles.isEmpty());
}

TEST_F(KernelDtdPage, DeviceTableSwitchesStatusInTheDtdAndTheDts)
{
    load({{QStringLiteral("tarvo_target.dtd"), sampleDtd()}});
    clickPath(QStringLiteral("peripherals"));
    EXPECT_TRUE(devices()->isVisible());
    EXPECT_FALSE(props()->isVisible());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(column(devices(), 0), (QStringList{QStringLiteral("uart_AO"), QStringLiteral("uart_A"),
                                                 QStringLiteral("ir"), QStringLiteral("sd_emmc_b"),
                                                 QStringLiteral("ethmac")}));
    // Row 0, uart_AO, starts on and row 1, uart_A, starts off.
    EXPECT_EQ(devices()->item(0, 1)->checkState(), Qt::Checked);
    EXPECT_EQ(devices()->item(1, 1)->checkState(), Qt::Unchecked);

    // Changing the check state is enough: the page reacts to the item change and rewrites that
    // device's status line in both the DTD and the DTS, keeping the trailing comment.
    devices()->item(0, 1)->setCheckState(Qt::Unchecked);
    const QByteArray dtd = readFile(QStringLiteral("tmp/level1/tarvo_target.dtd"));
    EXPECT_TRUE(dtd.contains("\tstatus = \"disabled\"; /** Switch the console port on or off */"));
    EXPECT_TRUE(readFile(QStringLiteral("tmp/tarvo_target.dts"))
                    .contains("\tstatus = \"disabled\"; /** Switch the console port on or off */"));
    // Only that line changed.
    EXPECT_EQ(dtd.size(), sampleDtd().size() + 4);

    // A device without a status is shown on, and cannot be switched.
    load({{QStringLiteral("tarvo_target.dtd"), smallDtd("a_b_c")}});
    clickPath(QStringLiteral("board"));
    ASSERT_EQ(devices()->rowCount(), 2);
    QTableWidgetItem *led = devices()->item(1, 1);
    EXPECT_EQ(led->checkState(), Qt::Checked);
    EXPECT_FALSE(led->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(led->flags() & Qt::ItemIsUserCheckable);
}

TEST_F(KernelDtdPage, PropertyTableFollowsTheShowLevelAndValuesShowByType)
{
    load({{QStringLiteral("tarvo_target.dtd"), sampleDtd()}});
    clickPath(QStringLiteral("peripherals/uart_AO"));
    const QStringList all = {QStringLiteral("status"), QStringLiteral("current-speed"), QStringLiteral("pinctrl-0"),
                             QStringLiteral("uart_ao_a_pins"), QStringLiteral("uart_ao_b_pins")};
    EXPECT_EQ(column(props(), 0), all);
    EXPECT_EQ(props()->item(1, 1)->text(), QStringLiteral("Console speed in baud"));
    auto *level = child<QComboBox>(*window, QStringLiteral("comboBox_DTDShowLevel"));
    // Index 0 of the show level drops current-speed from the table, and index 1 brings back all
    // five rows.
    level->setCurrentIndex(0);
    EXPECT_FALSE(column(props(), 0).contains(QStringLiteral("current-speed")));
    level->setCurrentIndex(1);
    EXPECT_EQ(column(props(), 0), all);

    // A double click goes down to the property.
    props()->itemDoubleClicked(props()->item(1, 0));
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_PropetyName"))->text(), QStringLiteral("current-speed"));
    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_PropetyType"))->text(), QStringLiteral("U32"));
    // A U32 property with one cell shows in decimal as a single row.
    EXPECT_EQ(value(), QStringLiteral("115200; \n"));

    clickPath(QStringLiteral("peripherals/ir/key-window"));
    // key-window shows hex cells, two rows of two.
    EXPECT_EQ(value(), QStringLiteral("0x3c; 0x78; \n0x1e; 0x3c; \n"));
    clickPath(QStringLiteral("peripherals/ethmac/phy-mode"));
    // A string value shows without its quotes.
    EXPECT_EQ(value(), QStringLiteral("rmii; \n"));

    // A choice lists its alternatives in the option slots; jump goes there.
    clickPath(QStringLiteral("media/hdmi_tx/pinctrl-0"));
    // A choice lists the referenced labels separated by ";" with no spaces and no newline, unlike
    // number rows.
    EXPECT_EQ(value(), QStringLiteral("hdmi_hpd_pins;hdmi_ddc_pins;"));
    EXPECT_TRUE(button("DTDModifyButton")->isEnabled());
    // Option slot 3 holds the last alternative and slot 4 is hidden, so only as many slots show as
    // there are alternatives.
    auto *third = child<QLineEdit>(*window, QStringLiteral("lineEdit_ChoiceOption_3"));
    EXPECT_TRUE(third->isVisible());
    EXPECT_EQ(third->text(), QStringLiteral("hdmi_i2c_pins"));
    EXPECT_FALSE(child<QWidget>(*window, QStringLiteral("lineEdit_ChoiceOption_4"))->isVisible());
    // The jump selects the alternative's MATCH node in the tree and shows that node's property
    // table.
    button("pushButton_ChoiceOption_3")->click();
    EXPECT_EQ(tree()->currentIndex().data().toString(), QStringLiteral("hdmi_i2c_pins"));
    EXPECT_EQ(column(props(), 0), QStringList{QStringLiteral("groups")});

    // Back returns to the choice.
    button("MatchBackButton")->click();
    EXPECT_EQ(tree()->currentIndex().data().toString(), QStringLiteral("pinctrl-0"));
    EXPECT_TRUE(panel()->isVisible());

    // Every alternative referenced: nothing left to choose.
    load({{QStringLiteral("tarvo_target.dtd"), smallDtd("a_b_c")}});
    // pins references both pa and pb, the only MATCH nodes of fan_pins, so there is nothing to
    // change and Modify is disabled.
    clickPath(QStringLiteral("board/fan/pins"));
    EXPECT_EQ(value(), QStringLiteral("pa;pb;"));
    EXPECT_FALSE(button("DTDModifyButton")->isEnabled());
}

TEST_F(KernelDtdPage, PropertyDialogChecksAndWritesEachKindOfValue)
{
    load({{QStringLiteral("tarvo_target.dtd"), sampleDtd()}});
    const QByteArray before = readFile(QStringLiteral("tmp/level1/tarvo_target.dtd"));

    // A refused cell stores nothing, not even the cells before it: the value
    // shown and the DTD stay as they were.
    const struct
    {
        const char *path;
        QStringList cells;
        const char *box;
    } refused[] = {
        {"peripherals/ir/key-window", {"0x3d", "10"}, "error: Please enter a hexadecimal value."},  // hex without "0x"
        {"peripherals/ir/key-window", {"0x3d", "0x", "0x1e", "0xg"}, "error: Please enter a hexadecimal value."},
        {"peripherals/ir/key-window", {"0x3d", "0x100000000"}, "error: Please enter a hexadecimal value."},  // 33 bits
        {"peripherals/uart_AO/current-speed", {"fast"}, "error: Please enter a decimal value."},
        {"peripherals/uart_AO/current-speed", {"0x10"}, "error: Please enter a decimal value."},  // hex in a decimal cell
        {"peripherals/uart_AO/current-speed", {"-5"}, "error: Please enter a decimal value."},
        {"peripherals/uart_AO/current-speed", {"4294967296"}, "error: Please enter a decimal value."},  // 2^32
    };
    // Each case opens the dialog, fills cells and presses Ok once; the error box follows the
    // dialog's entry and then fillCells cancels. Comparing against before shows that even a valid
    // first cell such as 0x3d was not written.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.cells.join(QLatin1Char(' ')).toStdString());
        clickPath(QLatin1String(c.path));
        const QString shown = value();
        // The second key-window case is refused for "0x" with no digits, before "0xg" is reached.
        EXPECT_EQ(modify(fillCells(c.cells)), (QStringList{QStringLiteral("Property Value"), QLatin1String(c.box)}));
        EXPECT_EQ(value(), shown);
        EXPECT_EQ(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd")), before);
    }

    // Decimal cells are read in base 10 whatever they start with; the
    // largest cell fits.
    const struct
    {
        const char *typed;
        const char *shown;
        const char *stored;
    } decimals[] = {
        {"010", "10; \n", "current-speed = <10>;"},
        {"4294967295", "4294967295; \n", "current-speed = <4294967295>;"},
        {" 0 ", "0; \n", "current-speed = <0>;"},
    };
    // All three cases edit the same property, so each accepted value overwrites the previous one
    // in the file. "010" must become 10 and not octal 8, 4294967295 is 2^32 - 1, and surrounding
    // spaces are dropped.
    for (const auto &c : decimals) {
        SCOPED_TRACE(c.typed);
        clickPath(QStringLiteral("peripherals/uart_AO/current-speed"));
        EXPECT_EQ(modify(fillCells({QLatin1String(c.typed)})), QStringList{QStringLiteral("Property Value")});
        EXPECT_EQ(value(), QLatin1String(c.shown));
        EXPECT_TRUE(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd")).contains(c.stored));
    }

    // Accepted cells reach the value, the DTD and the DTS.
    clickPath(QStringLiteral("peripherals/ir/key-window"));
    // Only cells 1 and 3 change, and the stored line keeps its two-line layout with the tab indent
    // of the original.
    EXPECT_EQ(modify(fillCells({QString(), QStringLiteral("0x80"), QString(), QStringLiteral("0x0")})),
              QStringList{QStringLiteral("Property Value")});
    EXPECT_EQ(value(), QStringLiteral("0x3c; 0x80; \n0x1e; 0x0; \n"));
    QByteArray dtd = readFile(QStringLiteral("tmp/level1/tarvo_target.dtd"));
    EXPECT_TRUE(dtd.contains("\tkey-window = <0x3c 0x80\n\t\t0x1e 0x0>;"));
    EXPECT_TRUE(readFile(QStringLiteral("tmp/tarvo_target.dts")).contains("\tkey-window = <0x3c 0x80\n\t\t0x1e 0x0>;"));

    // Strings.
    clickPath(QStringLiteral("media/hdmi_tx/orvanix,default-mode"));
    EXPECT_EQ(modify(fillCells({QStringLiteral("720p60hz")})), QStringList{QStringLiteral("Property Value")});
    EXPECT_EQ(value(), QStringLiteral("720p60hz; \n"));
    EXPECT_TRUE(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd"))
                    .contains("orvanix,default-mode = \"720p60hz\";"));

    // One reference: a combo box of the alternatives.
    clickPath(QStringLiteral("peripherals/uart_AO/pinctrl-0"));
    // A single reference opens a combo box whose current text is the referenced label; index 1
    // picks uart_ao_b_pins, which is stored as the one reference.
    EXPECT_EQ(modify([](QWidget *w) {
                  auto *choice = w->findChild<QComboBox *>(QStringLiteral("comboBox_Choice"));
                  EXPECT_EQ(choice->currentText(), QStringLiteral("uart_ao_a_pins"));
                  choice->setCurrentIndex(1);
                  pressLater(w, "pushButton_OK");
              }),
              QStringList{QStringLiteral("Property Value")});
    EXPECT_EQ(value(), QStringLiteral("uart_ao_b_pins;"));
    EXPECT_TRUE(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd")).contains("pinctrl-0 = <&uart_ao_b_pins>;"));

    // Several references: check boxes; one box alone is refused.
    clickPath(QStringLiteral("media/hdmi_tx/pinctrl-0"));
    // First Ok: only hdmi_hpd_pins is left checked, which is refused with a box while the dialog
    // stays open. Second call: hdmi_i2c_pins is added, and the two references are written in box
    // order.
    auto calls = std::make_shared<int>(0);
    EXPECT_EQ(modify([calls](QWidget *w) {
                  auto box = [w](int i) {
                      return w->findChild<QCheckBox *>(QStringLiteral("checkBox_Choice_%1").arg(i));
                  };
                  if ((*calls)++ == 0) {
                      EXPECT_TRUE(box(0)->isChecked());
                      EXPECT_TRUE(box(1)->isChecked());
                      EXPECT_FALSE(box(2)->isChecked());
                      box(1)->setChecked(false);
                  } else {
                      box(2)->setChecked(true);
                  }
                  pressLater(w, "pushButton_OK");
              }),
              (QStringList{QStringLiteral("Property Value"), QStringLiteral("error: Please choose one of the two options above.")}));
    EXPECT_EQ(value(), QStringLiteral("hdmi_hpd_pins;hdmi_i2c_pins;"));
    EXPECT_TRUE(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd"))
                    .contains("pinctrl-0 = <&hdmi_hpd_pins &hdmi_i2c_pins>;"));
    EXPECT_TRUE(readFile(QStringLiteral("tmp/tarvo_target.dts")).contains("pinctrl-0 = <&hdmi_hpd_pins &hdmi_i2c_pins>;"));

    // A change the stored lines cannot take is refused, and the value shown,
    // the files and a dialog opened again all keep what the lines say.
    load({{QStringLiteral("tarvo_target.dtd"), kUnwritableDtd}});
    const QByteArray named = readFile(QStringLiteral("tmp/level1/tarvo_target.dtd"));
    const QByteArray namedDts = readFile(QStringLiteral("tmp/tarvo_target.dts"));
    const struct
    {
        const char *path;
        const char *shown;
        ModalAnswerer::Handler answer;
    } unwritable[] = {
        {"board/fan/speed", "0; \n", fillCells({QStringLiteral("5")})},
        {"board/fan/pins", "pa;pb;",
         [](QWidget *w) {
             // Checking the third alternative would need a third reference on a list that spans
             // two lines.
             w->findChild<QCheckBox *>(QStringLiteral("checkBox_Choice_2"))->setChecked(true);
             pressLater(w, "pushButton_OK");
         }},
    };
    for (const auto &c : unwritable) {
        SCOPED_TRACE(c.path);
        clickPath(QLatin1String(c.path));
        ASSERT_EQ(value(), QLatin1String(c.shown));
        EXPECT_EQ(modify(c.answer),
                  (QStringList{QStringLiteral("Property Value"), QStringLiteral("error: Setting the values failed!")}));
        EXPECT_EQ(value(), QLatin1String(c.shown));
        EXPECT_EQ(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd")), named);
        EXPECT_EQ(readFile(QStringLiteral("tmp/tarvo_target.dts")), namedDts);
        // Clicking again rereads the property, proving the refused change did not stay in memory
        // either.
        clickPath(QLatin1String(c.path));
        EXPECT_EQ(value(), QLatin1String(c.shown));
    }
    clickPath(QStringLiteral("board/fan/speed"));
    QString offered;
    // The dialog is seeded with the parsed 0, not the macro name, and is cancelled without
    // writing.
    modify([&offered](QWidget *w) {
        offered = w->findChild<QLineEdit *>(QStringLiteral("lineEdit_Value_0"))->text();
        pressLater(w, "pushButton_CanCel");
    });
    EXPECT_EQ(offered, QStringLiteral("0"));
}

TEST_F(KernelDtdPage, ChangesReachTheBlobAndTwoFilesCombine)
{
    load({{QStringLiteral("tarvo_target.dtd"), sampleDtd()}});
    clickPath(QStringLiteral("peripherals/uart_AO/current-speed"));
    // 57600 goes to the DTD first; generating the blob then compiles the rewritten DTS.
    EXPECT_EQ(modify(fillCells({QStringLiteral("57600")})), QStringList{QStringLiteral("Property Value")});
    EXPECT_TRUE(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd")).contains("current-speed = <57600>;"));
    {
        ModalAnswerer answerer;
        button("DTBGenerateBtn")->click();
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Info: Generate dtb file success! ")});
    }
    // Reading the property back from the blob shows the edit went all the way through dtc.
    EXPECT_EQ(fdtget(QStringLiteral("tmp/level1/tarvo.dtb"), QStringLiteral("/soc/serial@c81004c0"),
                     QStringLiteral("current-speed")),
              QStringLiteral("57600"));
    // The blob in tmp/ and its copy under tmp/level1 are equal. The file named after the DTD does
    // not remain, while the log records the dtc command that wrote it and its result.
    EXPECT_EQ(readFile(QStringLiteral("tmp/tarvo.dtb")), readFile(QStringLiteral("tmp/level1/tarvo.dtb")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/tarvo_target.dtb")));
    EXPECT_TRUE(runLogText().contains(QStringLiteral("dtc -I dts -O dtb -o ./tmp/tarvo_target.dtb ./tmp/tarvo_target.dts results:success")));

    // Two DTD files: both compiled, combined into one image.
    QFile::remove(QStringLiteral("tmp/tarvo_target.dts"));
    QFile::remove(QStringLiteral("tmp/level1/tarvo_target.dtd"));
    load({{QStringLiteral("tarvo_target.dtd"), smallDtd("tv_s905_1g")},
          {QStringLiteral("tarvo_second.dtd"), smallDtd("tv_s905_2g")}});
    {
        ModalAnswerer answerer;
        button("DTBGenerateBtn")->click();
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Info: Generate tarvo.dtb file success! ")});
    }
    // With two files the combined image dt.img is what lands as tarvo.dtb in level1, and the
    // second file's own blob stays in tmp.
    const QByteArray image = readFile(QStringLiteral("tmp/dt.img"));
    EXPECT_TRUE(image.startsWith("ORV_"));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level1/tarvo.dtb")), image);
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/tarvo_second.dtb")));

    // The compiler's own words reach the box and the log; no old blob passes.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_second.dtd"), "/dts-v1/;\n/ {\n\tbroken = <1>\n};\n"));
    {
        ModalAnswerer parseWarning;
        // Reloading what is already on disk; the answerer takes any warning box the page shows for
        // the file without annotations.
        load({});
    }
    {
        ModalAnswerer answerer;
        button("DTBGenerateBtn")->click();
        // Exactly one box: it starts with "Not generate dtb file! \n" and carries the compiler's
        // output after that.
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_TRUE(answerer.shown[0].text.startsWith(QStringLiteral("Not generate dtb file! \n")));
        EXPECT_TRUE(answerer.shown[0].text.contains(QStringLiteral("syntax error"), Qt::CaseInsensitive))
            << qPrintable(answerer.shown[0].text);
    }
    // tarvo_second.dtb from the earlier run is gone, so a failed compile cannot leave an old blob
    // to be combined.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/tarvo_second.dtb")));
    EXPECT_TRUE(runLogText().contains(QStringLiteral("syntax error"), Qt::CaseInsensitive));
    // A compiler that ran to its end with an error is logged as failed.
    EXPECT_TRUE(runLogText().contains(QStringLiteral("./tmp/tarvo_second.dts results:failed")));
}

TEST_F(KernelDtdPage, SearchMovesThroughTheResultsAndEditsAreRefusedWithoutAParse)
{
    load({{QStringLiteral("tarvo_target.dtd"), sampleDtd()}});
    auto *text = child<QLineEdit>(*window, QStringLiteral("lineEdit_KernelDTD"));
    QPushButton *prev = button("DTDKernelPreBtn");
    QPushButton *next = button("DTDKernelNextBtn");
    // No match gives an info box and leaves both navigation buttons disabled.
    text->setText(QStringLiteral("no such node"));
    {
        ModalAnswerer answerer;
        button("DTDKernelFindBtn")->click();
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("info: Not found!")});
    }
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    // Case does not matter; results in tree order.
    text->setText(QStringLiteral("UART_A"));
    // "UART_A" matches uart_AO and uart_A regardless of case; the first result in tree order is
    // selected, and the device table is hidden because a device, not a module, is shown.
    button("DTDKernelFindBtn")->click();
    EXPECT_EQ(tree()->currentIndex().data().toString(), QStringLiteral("uart_AO"));
    EXPECT_TRUE(devices()->isHidden());
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    QStringList seen;
    // Next is clicked until it disables itself at the last result, at which point Prev is enabled.
    while (next->isEnabled()) {
        next->click();
        seen << tree()->currentIndex().data().toString();
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("uart_A")));
    EXPECT_TRUE(prev->isEnabled());
    {
        ModalAnswerer answerer;
        // The handler is called directly because the button is disabled past the last result; it
        // answers with the "last one!" box.
        window->handleDTDKernelNextBtn();
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("info: last one!")});
    }

    // A file the parser cannot read: a warning, an empty tree, and no change
    // is made on it.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_target.dtd"), "//$$ MODULE = m\n//$$ NOTHING\n"));
    {
        ModalAnswerer answerer;
        // LoadVellum is called with the path directly, and the unreadable file gives a single
        // Warning box.
        window->LoadVellum(QStringLiteral("./tmp/level1/tarvo_target.dtd"));
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].title, QStringLiteral("Warning"));
    }
    EXPECT_EQ(model()->rowCount(), 0);
    {
        ModalAnswerer answerer;
        // Calling the handlers directly goes around any disabled widgets; both the property change
        // and the device switch end in the same refusal box.
        window->handleDTDModifyBtn();
        window->handleDeviceEnablechange(0, 1);
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Error: The DTD file could not be parsed: nothing can "
                                                              "be changed.")});
    }
}

TEST_F(KernelDtdPage, EditorsOpenTheChosenFilesAndASavedDtdIsReadAgain)
{
    // Nothing loaded: both files are missing.
    load({});
    {
        ModalAnswerer answerer;
        button("DTDFileEdit_Btn")->click();
        button("DTSShowBtn")->click();
        EXPECT_EQ(boxes(answerer), (QStringList{QStringLiteral("Error: dtd file is not exist!"),
                                                QStringLiteral("Error: dtsfile is not exist!")}));
    }

    load({{QStringLiteral("tarvo_target.dtd"), sampleDtd()}});
    QString title;
    {
        // The handler renames a module in the editor text, saves, then rejects the dialog; after
        // it closes the page has read the saved DTD again, so the tree shows video.
        ModalAnswerer rename({[&title](QWidget *w) {
            auto *editor = w->findChild<QPlainTextEdit *>(QStringLiteral("DTSplainTextEdit"));
            title = w->windowTitle();
            editor->setPlainText(editor->toPlainText().replace(QStringLiteral("MODULE = media"),
                                                               QStringLiteral("MODULE = video")));
            w->findChild<QPushButton *>(QStringLiteral("DTSSaveBtn"))->click();
            static_cast<QDialog *>(w)->reject();
        }});
        button("DTDFileEdit_Btn")->click();
    }
    EXPECT_EQ(title, QStringLiteral("Edit DTD"));
    EXPECT_EQ(topLevel(), (QStringList{QStringLiteral("peripherals"), QStringLiteral("video")}));
    {
        // The DTS editor's title names the DTS file, while the DTD editor's title is the fixed
        // "Edit DTD".
        ModalAnswerer dts({[&title](QWidget *w) {
            title = w->windowTitle();
            static_cast<QDialog *>(w)->reject();
        }});
        button("DTSShowBtn")->click();
    }
    EXPECT_EQ(title, QStringLiteral("Edit tarvo_target.dts"));
}
