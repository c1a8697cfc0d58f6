// Writes one PNG per page of the main window, per menu and per dialog, so the
// layout can be looked at with the fonts the program really uses; the pages
// also at an enlarged size (large_*.png). Run by scripts/screenshots under
// Xvfb:
//
//     imagewright-screenshots OUTDIR [--language en_US|zh_CN] [--package IMG]
//
// Every tab and every page control is enabled first, so the texts show in
// full contrast; hidden controls stay hidden as the user sees them. With
// --package, the pictures of the user guide come first (guide_*.png): a real
// unpack of that package and a pack, driven through the window's own
// dialogs in a temporary workspace. The verified-boot keys of the Signature
// page are always shot over a load of the modern sample (verifiedboot_*.png).

#include "core/runlog.h"
#include "bootloader/bootimagewriter.h"
#include "core/workspace.h"
#include "pages/changesdialog.h"
#include "pages/customizitemdlg.h"
#include "pages/dts.h"
#include "pages/exportsettingfile.h"
#include "pages/finddialog.h"
#include "pages/qtotalnandsize.h"
#include "pages/replacefiledialog.h"
#include "pages/tabledialogs.h"
#include "pipeline/samplepackage.h"
#include "wrightbench.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QCheckBox>
#include <QThread>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>
#include <QTimer>

#include <functional>

namespace {

QString outDir;
int failures = 0;

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
}

void save(QWidget *widget, const QString &name)
{
    settle();
    const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path)) {
        QTextStream(stderr) << "screenshots: cannot write " << path << "\n";
        ++failures;
        return;
    }
    QTextStream(stdout) << path << "\n";
}

// A dialog or a page shown on its own, as a top-level window.
void saveAlone(QWidget *widget, const QString &name)
{
    widget->show();
    widget->raise();
    save(widget, name);
    widget->hide();
}

void enableEverything(Wrightbench &window)
{
    window.setWidgetEnabled(true);
    for (int level = 1; level <= 10; ++level)
        window.handleShowWidgets(level, level == 9 ? 0 : 1);
    for (QGroupBox *box : window.findChildren<QGroupBox *>())
        box->setEnabled(true);
    for (QTabWidget *tabs : window.findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabEnabled(i, true);
}

// The enlarged size the pages are looked at in besides the smallest one.
const QSize kEnlarged(1270, 940);

// Every enabled tab of the window at the enlarged size (large_*.png), then
// the window back at its smallest size.
void saveEnlargedTabs(Wrightbench &window, const QString &prefix)
{
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const int current = tabs->currentIndex();
    window.resize(kEnlarged);
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabEnabled(i))
            continue;
        tabs->setCurrentIndex(i);
        save(&window, QStringLiteral("large_%1tab%2_%3").arg(prefix).arg(i).arg(tabs->widget(i)->objectName()));
    }
    window.resize(window.minimumSize());
    tabs->setCurrentIndex(current);
}

// The KernelDTD page shows one of three panels at a time; each gets a shot.
void saveKernelDtdPanels(Wrightbench &window, QTabWidget *tabs)
{
    auto *page = window.findChild<QWidget *>(QStringLiteral("tab_KernalDTD"));
    auto *devices = window.findChild<QWidget *>(QStringLiteral("tableWidget_DTD"));
    auto *props = window.findChild<QWidget *>(QStringLiteral("tableWidget_DTD_2"));
    auto *panel = window.findChild<QWidget *>(QStringLiteral("groupBox_Prop"));
    tabs->setCurrentWidget(page);
    devices->hide();
    props->show();
    save(&window, QStringLiteral("state_KernelDTD_properties"));
    props->hide();
    panel->show();
    for (QWidget *w : panel->findChildren<QWidget *>())
        w->show();
    save(&window, QStringLiteral("state_KernelDTD_value"));
    panel->hide();
    devices->show();
}

// A work tree like the one an unpack of the sample package leaves: the
// bootloader images with the sample partition table and first-level images
// of plausible sizes (sparse files). Made in a temporary workspace.
bool makeSampleLevel1()
{
    if (!QDir().mkpath(QStringLiteral("tmp/level1")))
        return false;
    BootImagePlan imagePlan;
    imagePlan.partitions = sample_partition_table();
    if (write_boot_image("tmp/level1/bootloader.PARTITION", imagePlan) != 0)
        return false;
    imagePlan.filler_seed = 2;
    if (write_boot_image("tmp/level1/DDR.USB", imagePlan) != 0)
        return false;
    const std::pair<const char *, qint64> images[] = {
        {"logo.PARTITION", 0x5a3000},     {"boot.PARTITION", 0x7c6800}, {"recovery.PARTITION", 0x9e1000},
        {"system.PARTITION", 0x1b4e2000}, {"Uboot.usb", 0x4d000},       {"tarvo.dtb", 0xb400},
    };
    for (const auto &[name, size] : images) {
        QFile f(QStringLiteral("tmp/level1/") + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return false;
    }
    return true;
}

// The Base Info page with a loaded table, and the replacement dialogs over
// that work tree.
void saveBootloaderStates(Wrightbench &window, QTabWidget *tabs)
{
    const QString previous = QDir::currentPath();
    QTemporaryDir workspace;
    if (!workspace.isValid() || !enterWorkspace(workspace.path(), installedResourceDir()) || !makeSampleLevel1()) {
        QTextStream(stderr) << "screenshots: cannot make the sample work tree\n";
        ++failures;
        QDir::setCurrent(previous);
        return;
    }
    window.handleLoadPartion();
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tab_Partion")));
    save(&window, QStringLiteral("state_BaseInfo_loaded"));
    ReplaceFileDialog bootloader(ReplaceFileDialog::BootloaderMode);
    saveAlone(&bootloader, QStringLiteral("dialog_ReplaceFileDialog_bootloader"));
    ReplaceFileDialog kernel(ReplaceFileDialog::KernelMode);
    saveAlone(&kernel, QStringLiteral("dialog_ReplaceFileDialog_kernel"));
    QDir::setCurrent(previous);
}

// A box a slot opens and runs itself: its picture is taken from inside its
// own event loop, then it is closed.
void saveModal(const QString &name, const std::function<void()> &open)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || QThread::currentThread()->loopLevel() < 1)
            return;
        timer.stop();
        save(w, name);
        w->close();
    });
    timer.start(100);
    open();
}

void saveMenus(Wrightbench &window)
{
    for (QMenu *menu : window.menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
        if (menu->objectName().isEmpty()) // the menu bar's own overflow menu
            continue;
        menu->popup(window.mapToGlobal(QPoint(10, 30)));
        save(menu, QStringLiteral("menu_") + menu->objectName());
        menu->hide();
    }
}


// The editor as a slot runs it (on the work tree's build.prop), and its
// search dialog with a text typed in.
void saveEditorShots(Wrightbench &window, const QString &prefix)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *editor = qobject_cast<DTS *>(QApplication::activeModalWidget());
        if (!editor || !editor->isVisible() || QThread::currentThread()->loopLevel() < 1)
            return;
        timer.stop();
        save(editor, prefix + QStringLiteral("editor"));
        editor->handleFindBtn();
        auto *what = editor->findDialog()->findChild<QLineEdit *>(QStringLiteral("lineEditFindWhat"));
        what->setText(QStringLiteral("ro.product"));
        save(editor->findDialog(), prefix + QStringLiteral("find"));
        editor->reject();
    });
    timer.start(100);
    window.handleBuildpropBtn();
}

// The KernelDTD page over the unpacked sample: the device table, the
// property table, a choice in the value panel, and the property dialog for
// each kind of value.
void saveKernelDtdShots(Wrightbench &window, const QString &prefix)
{
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tab_KernalDTD")));
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeView_Kernal"));
    QAbstractItemModel *model = tree->model();
    auto click = [&](const QString &path) {
        QModelIndex at;
        for (const QString &name : path.split(QLatin1Char('/'))) {
            for (int row = 0; row < model->rowCount(at); ++row)
                if (model->index(row, 0, at).data().toString() == name) {
                    at = model->index(row, 0, at);
                    break;
                }
        }
        tree->setCurrentIndex(at);
        tree->expand(at.parent());
        window.HandleTreeViewClicked(at);
    };
    click(QStringLiteral("peripherals"));
    tree->expand(model->index(0, 0));
    save(&window, prefix + QStringLiteral("kerneldtd_devices"));
    click(QStringLiteral("peripherals/uart_AO"));
    save(&window, prefix + QStringLiteral("kerneldtd_properties"));
    click(QStringLiteral("media/hdmi_tx/pinctrl-0"));
    save(&window, prefix + QStringLiteral("kerneldtd_value"));

    const std::pair<const char *, const char *> kinds[] = {
        {"peripherals/ir/key-window", "dtdprop_u32"},
        {"media/hdmi_tx/orvanix,default-mode", "dtdprop_string"},
        {"peripherals/uart_AO/pinctrl-0", "dtdprop_choice"},
        {"media/hdmi_tx/pinctrl-0", "dtdprop_choices"},
    };
    for (const auto &[path, name] : kinds) {
        click(QLatin1String(path));
        saveModal(prefix + QLatin1String(name), [&] { window.handleDTDModifyBtn(); });
    }
    tree->collapseAll();
}

// ---- The user guide's pictures: a real unpack and pack.

// The modal dialog to answer now, once: only from inside a dialog's own
// event loop (a dialog may process events before its loop runs; closing it
// then would leave it waiting), and each dialog only once.
QWidget *nextModalToAnswer(int baseLoopLevel, QList<QPointer<QWidget>> &answered)
{
    if (QThread::currentThread()->loopLevel() <= baseLoopLevel)
        return nullptr;
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || answered.contains(w))
        return nullptr;
    answered.append(w);
    return w;
}

// Answers the dialogs of a run as a user would, taking each one's picture
// first. Acts only inside a dialog's own event loop (a dialog may process
// events before its loop runs; closing it then would leave it waiting).
class GuideRun
{
public:
    GuideRun(Wrightbench &window, QString package, QString output)
        : window(window), package(std::move(package)), output(std::move(output))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start(50);
    }

    // Waits until the run's result box was answered; takes one picture of
    // the window while the worker runs.
    bool waitForResult(const QString &busyShot)
    {
        QElapsedTimer clock;
        clock.start();
        bool busySaved = false;
        while (!finished && clock.elapsed() < 600000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!busySaved && clock.elapsed() > 300 && QApplication::activeModalWidget() == nullptr) {
                save(&window, busyShot);
                busySaved = true;
            }
        }
        return finished;
    }

    QString resultText;

private:
    void answer()
    {
        QWidget *w = nextModalToAnswer(baseLoopLevel, answered);
        if (!w)
            return;
        if (w->inherits("CustomizItemDlg")) {
            // Product information (with the first level's pages), the
            // default settings (their apks are decoded with Java), media,
            // data, logo, kernel and device tree.
            for (const char *name : {"checkBox_Product", "checkBox_Default", "checkBox_Media", "checkBox_Data",
                                     "checkBox_Logo", "checkBox_Kernel", "checkBox_DTD"})
                w->findChild<QCheckBox *>(QLatin1String(name))->setChecked(true);
            save(w, QStringLiteral("guide_depth"));
            w->findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            const bool saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(saving ? output : package);
            save(dialog, saving ? QStringLiteral("guide_save") : QStringLiteral("guide_open"));
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            resultText = box->text();
            finished = true;
            timer.stop(); // the next run's dialogs are not this one's
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
        }
    }

    Wrightbench &window;
    QString package;
    QString output;
    QTimer timer;
    const int baseLoopLevel = QThread::currentThread()->loopLevel();
    QList<QPointer<QWidget>> answered;
    bool finished = false;
};

void saveGuideShots(const QString &package, const QString &language)
{
    const QString previous = QDir::currentPath();
    QTemporaryDir workspace;
    if (!workspace.isValid() || !enterWorkspace(workspace.path(), installedResourceDir())
        || !QFile::copy(package, QStringLiteral("sample.img"))) {
        QTextStream(stderr) << "screenshots: cannot make the guide's workspace\n";
        ++failures;
        QDir::setCurrent(previous);
        return;
    }
    {
        Wrightbench window(nullptr, {});
        prepareMainWindow(window);
        if (!language.isEmpty())
            window.applyLanguage(language, false);
        window.show();
        save(&window, QStringLiteral("guide_start"));

        GuideRun unpack(window, QStringLiteral("sample.img"), QString());
        QTimer::singleShot(0, &window, &Wrightbench::handleUsbUnpackBtn);
        if (!unpack.waitForResult(QStringLiteral("guide_unpacking"))) {
            QTextStream(stderr) << "screenshots: the unpack did not end\n";
            ++failures;
        }
        // The worker ends after its result box; wait until the run controls
        // are back.
        auto *load = window.findChild<QPushButton *>(QStringLiteral("usbUnpackBtn"));
        QElapsedTimer clock;
        clock.start();
        while (!load->isEnabled() && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QTextStream(stdout) << "unpack: " << unpack.resultText << "\n";
        save(&window, QStringLiteral("guide_unpacked"));

        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            save(&window, QStringLiteral("guide_tab%1_%2").arg(i).arg(tabs->widget(i)->objectName()));
        }
        // The same pages in an enlarged window (not pictures of the guide).
        saveEnlargedTabs(window, QStringLiteral("unpacked_"));
        // The Signature page comes with the default settings (Java), which
        // the guide's unpack leaves out: shown over this unpacked system.
        if (QWidget *signature = window.findChild<QWidget *>(QStringLiteral("tab_Signature"))) {
            const int index = tabs->indexOf(signature);
            if (!tabs->isTabEnabled(index)) {
                tabs->setTabEnabled(index, true);
                tabs->setCurrentIndex(index);
                save(&window, QStringLiteral("guide_tab%1_tab_Signature").arg(index));
                tabs->setTabEnabled(index, false);
            }
        }
        // The pages of this package with their trees opened, and the editor.
        tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tab_DataMedia")));
        for (const char *tree : {"treeView", "treeView_Data"})
            window.findChild<QTreeView *>(QLatin1String(tree))->expandAll();
        QElapsedTimer listing;
        listing.start();
        while (listing.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        save(&window, QStringLiteral("guide_datamedia_open"));
        // The image views of the Product Info page as the unpack filled them,
        // the animation after a few frames, and the wallpaper dialog.
        tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tab_Product")));
        auto *images = window.findChild<QTabWidget *>(QStringLiteral("imageConfig"));
        const char *imageShots[] = {"guide_images_wallpaper", "guide_images_poweron", "guide_images_bootup",
                                    "guide_images_animation"};
        for (int i = 0; i < 4; ++i) {
            // The wallpaper page needs the decoded apks, which this depth leaves out.
            if (!images->isTabEnabled(i))
                continue;
            images->setCurrentIndex(i);
            listing.restart();
            while (listing.elapsed() < 450)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            save(&window, QLatin1String(imageShots[i]));
        }
        if (images->isTabEnabled(0)) {
            images->setCurrentIndex(0);
            saveModal(QStringLiteral("guide_dialog_wallpaper"), [&] { window.handleDefaultWallpaperPic(); });
        }
        saveEditorShots(window, QStringLiteral("guide_"));
        saveKernelDtdShots(window, QStringLiteral("guide_"));
        tabs->setCurrentIndex(2);

        GuideRun pack(window, QString(), QStringLiteral("packed.img"));
        QTimer::singleShot(0, &window, &Wrightbench::handleUsbPackBtn);
        if (!pack.waitForResult(QStringLiteral("guide_packing"))) {
            QTextStream(stderr) << "screenshots: the pack did not end\n";
            ++failures;
        }
        clock.restart();
        while (!load->isEnabled() && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QTextStream(stdout) << "pack: " << pack.resultText << "\n";
        save(&window, QStringLiteral("guide_packed"));
    }
    QDir::setCurrent(previous);
}

// Answers the dialogs of the verified-boot pictures: the depth dialog with
// the system and the kernel, a file dialog with path, a question with Yes;
// a box is pictured as boxShot (when set) before it is closed.
class VerifiedBootRun
{
public:
    explicit VerifiedBootRun(QString path) : path(std::move(path))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start(50);
    }
    // Runs the event loop until done() holds (at most a minute).
    template <typename F>
    bool waitUntil(F done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }
    QString path;
    QString boxShot;
    int boxes = 0;

private:
    void answer()
    {
        QWidget *w = nextModalToAnswer(baseLoopLevel, answered);
        if (!w)
            return;
        if (w->inherits("CustomizItemDlg")) {
            for (const char *name : {"checkBox_Product", "checkBox_Kernel"})
                w->findChild<QCheckBox *>(QLatin1String(name))->setChecked(true);
            w->findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            ++boxes;
            if (!boxShot.isEmpty())
                save(box, boxShot);
            boxShot.clear();
            QAbstractButton *button = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)
                                                                    : box->button(QMessageBox::Ok);
            button ? button->click() : box->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
        }
    }

    QTimer timer;
    const int baseLoopLevel = QThread::currentThread()->loopLevel();
    QList<QPointer<QWidget>> answered;
};

// The Signature page's verified-boot keys after a load of the modern sample
// (vbmeta chaining to vbmeta_system) with vbmeta's test key assigned; the
// box refusing a key that vbmeta does not chain to, the question before
// verification is disabled, and the box of a pack stopped for a missing key.
void saveVerifiedBootShots(const QString &language)
{
    const QString previous = QDir::currentPath();
    QTemporaryDir workspace;
    SamplePackageOptions options;
    options.dynamicPartitions = true;
    QString error;
    if (!workspace.isValid() || !enterWorkspace(workspace.path(), installedResourceDir())
        || makeSamplePackage(QStringLiteral("modern.img"), options, &error) != 0) {
        QTextStream(stderr) << "screenshots: cannot make the modern sample: " << error << "\n";
        ++failures;
        QDir::setCurrent(previous);
        return;
    }
    const QString keys = QDir::current().absoluteFilePath(QStringLiteral("modern.avb-keys/"));
    {
        Wrightbench window(nullptr, {});
        prepareMainWindow(window);
        if (!language.isEmpty())
            window.applyLanguage(language, false);
        window.show();
        auto *load = window.findChild<QPushButton *>(QStringLiteral("usbUnpackBtn"));
        VerifiedBootRun run(QStringLiteral("modern.img"));
        QTimer::singleShot(0, &window, &Wrightbench::handleUsbUnpackBtn);
        if (!run.waitUntil([&] { return run.boxes > 0 && load->isEnabled(); })) {
            QTextStream(stderr) << "screenshots: the unpack of the modern sample did not end\n";
            ++failures;
            QDir::setCurrent(previous);
            return;
        }
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tab_Signature")));
        auto choose = [&](const QString &slot, const QString &key) {
            run.path = key;
            QTimer::singleShot(0, window.findChild<QPushButton *>(QStringLiteral("pushButton_VbmetaKeyChoose_") + slot),
                               &QPushButton::click);
            auto *field = window.findChild<QLineEdit *>(QStringLiteral("lineEdit_VbmetaKey_") + slot);
            const int boxesBefore = run.boxes;
            run.waitUntil([&] { return field->text() == key || run.boxes > boxesBefore; });
        };
        choose(QStringLiteral("vbmeta"), keys + QStringLiteral("vbmeta.pem"));
        save(&window, QStringLiteral("verifiedboot_keys"));
        window.resize(kEnlarged);
        save(&window, QStringLiteral("large_verifiedboot_keys"));
        window.resize(window.minimumSize());

        run.boxShot = QStringLiteral("verifiedboot_key_refused");
        choose(QStringLiteral("vbmeta_system"), keys + QStringLiteral("vbmeta.pem"));
        run.boxShot = QStringLiteral("verifiedboot_confirm_disabled");
        QTimer::singleShot(0, window.findChild<QCheckBox *>(QStringLiteral("checkBox_AvbDisableVerification")),
                           &QCheckBox::click);
        run.waitUntil([&] { return run.boxShot.isEmpty(); });
        QTimer::singleShot(0, window.findChild<QCheckBox *>(QStringLiteral("checkBox_AvbDisableVerification")),
                           &QCheckBox::click);

        // A pack of an edited system without vbmeta_system's key.
        QFile prop(QStringLiteral("tmp/level2/system/build.prop"));
        if (prop.open(QIODevice::Append))
            prop.write("ro.product.edited=1\n");
        prop.close();
        run.path = QDir::current().absoluteFilePath(QStringLiteral("packed.img"));
        run.boxShot = QStringLiteral("verifiedboot_pack_stopped");
        const int boxesBefore = run.boxes;
        QTimer::singleShot(0, &window, &Wrightbench::handleUsbPackBtn);
        if (!run.waitUntil([&] { return run.boxes > boxesBefore && load->isEnabled(); })) {
            QTextStream(stderr) << "screenshots: the pack of the modern sample did not end\n";
            ++failures;
        }
        save(&window, QStringLiteral("verifiedboot_after_stop"));
    }
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("imagewright"));
    QString language;
    QString package;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--language") && i + 1 < args.size())
            language = args[++i];
        else if (args[i] == QLatin1String("--package") && i + 1 < args.size())
            package = QFileInfo(args[++i]).absoluteFilePath();
        else
            outDir = args[i];
    }
    outDir = QDir(outDir.isEmpty() ? QStringLiteral("screenshots") : outDir).absolutePath();
    QDir().mkpath(outDir);
    setUpWorkspace();

    if (!package.isEmpty())
        saveGuideShots(package, language);
    saveVerifiedBootShots(language);

    Wrightbench window(nullptr, {});
    prepareMainWindow(window);
    if (!language.isEmpty())
        window.applyLanguage(language, false);
    window.show();
    save(&window, QStringLiteral("window_fresh"));

    saveMenus(window);
    saveModal(QStringLiteral("dialog_About"), [&] { window.handlAbout(); });

    enableEverything(window);
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        save(&window, QStringLiteral("tab%1_%2").arg(i).arg(tabs->widget(i)->objectName()));
    }
    saveEnlargedTabs(window, QString());
    auto *images = window.findChild<QTabWidget *>(QStringLiteral("imageConfig"));
    tabs->setCurrentIndex(0);
    images->setCurrentIndex(3);
    save(&window, QStringLiteral("state_ProductInfo_animation"));
    images->setCurrentIndex(0);
    saveKernelDtdPanels(window, tabs);
    saveBootloaderStates(window, tabs);

    // The DDR page is out of the tab widget; it is shown on its own, at the
    // size of a tab page, with its bit buttons.
    QWidget *ddr = window.findChild<QWidget *>(QStringLiteral("tab"));
    const QSize pageSize = tabs->currentWidget()->size();
    ddr->setParent(nullptr);
    ddr->resize(pageSize);
    ddr->setWindowTitle(QStringLiteral("DDR"));
    ddr->setEnabled(true);
    for (QWidget *w : ddr->findChildren<QWidget *>())
        w->show();
    saveAlone(ddr, QStringLiteral("tab9_tab_DDR"));
    delete ddr;

    // Dialogs, in their start state.
    const std::pair<const char *, std::function<QWidget *()>> dialogs[] = {
        {"dialog_CustomizItemDlg", [] { return new CustomizItemDlg; }},
        {"dialog_QTotalNandSize", [] { return new QTotalNandSize({QStringLiteral("/media/sdcard")}); }},
        {"dialog_DTS",
         [] {
             auto *editor = new DTS;
             editor->setWindowTitle(QStringLiteral("Edit build.prop"));
             editor->setText(QStringLiteral("ro.product.model=Orvanix Box\nro.product.manufacturer=Orvanix\n"));
             return editor;
         }},
        {"dialog_BrowerBookmark", [] { return new BrowerBookmark; }},
        {"dialog_Destoplayoutdlg", [] { return new Destoplayoutdlg; }},
        {"dialog_ExportSettingFile",
         [] {
             auto *groups = new ExportSettingFile(nullptr, 1, 0);
             groups->setWindowTitle(QStringLiteral("Select export Setting option"));
             return groups;
         }},
        {"dialog_ChangesDialog",
         [] {
             const QString report = QStringLiteral(
                 "--- vendor.img\n+++ customised.img\n\npackage\n"
                 "  ~ system.PARTITION: 688320 bytes, crc32c 7ca4d1a9 \u2192 712896 bytes, crc32c 97f47e9a\n"
                 "  ~ tarvo.dtb: 4418 bytes, crc32c c051f773 \u2192 4418 bytes, crc32c 1d0b7a3e\n\n"
                 "system.PARTITION\n  ~ /build.prop: ro.product.model: \"Imagewright Sample\" \u2192 \"Checked Box\"\n"
                 "  + file /app/Extra.apk: 24576 bytes\n\ntarvo.dtb\n"
                 "  ~ /uart_AO/current-speed: <115200> \u2192 <921600>\n\n"
                 "4 changes in 3 areas: 1 added, 0 removed, 3 changed\n");
             return new ChangesDialog(
                 QCoreApplication::translate("Wrightbench", "What %1 changes against %2:")
                     .arg(QStringLiteral("/home/maker/customised.img"), QStringLiteral("/home/maker/vendor.img")),
                 report, QStringLiteral("/home/maker/customised.img.changes.txt"));
         }},
        {"dialog_FindDialog",
         [] {
             auto *text = new QPlainTextEdit;
             auto *find = new FindDialog(text);
             text->setParent(find);
             text->hide();
             return find;
         }},
    };
    for (const auto &[name, make] : dialogs) {
        QWidget *dialog = make();
        saveAlone(dialog, QLatin1String(name));
        delete dialog;
    }

    QTimer::singleShot(0, &app, &QApplication::quit);
    app.exec();
    return failures == 0 ? 0 : 1;
}
