// Writes one PNG per page of the main window, per menu and per dialog, so the
// layout can be looked at with the fonts the program really uses. Run by
// scripts/screenshots under Xvfb: imagewright-screenshots OUTDIR.
//
// Every tab and every page control is enabled first, so the texts show in
// full contrast; hidden controls stay hidden as the user sees them.

#include "core/runlog.h"
#include "bootloader/bootimagewriter.h"
#include "core/workspace.h"
#include "pages/customizitemdlg.h"
#include "pages/qtotalnandsize.h"
#include "pages/replacefiledialog.h"
#include "wrightbench.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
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
    BootImageSpec imageSpec;
    imageSpec.partitions = sample_partition_table();
    if (write_boot_image("tmp/level1/bootloader.PARTITION", imageSpec) != 0)
        return false;
    imageSpec.filler_seed = 2;
    if (write_boot_image("tmp/level1/DDR.USB", imageSpec) != 0)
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

void saveMenus(Wrightbench &window)
{
    for (QMenu *menu : window.menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
        menu->popup(window.mapToGlobal(QPoint(10, 30)));
        save(menu, QStringLiteral("menu_") + menu->objectName());
        menu->hide();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("imagewright"));
    outDir = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots")).absolutePath();
    QDir().mkpath(outDir);
    setUpWorkspace();

    Wrightbench window(nullptr, {});
    prepareMainWindow(window);
    window.show();
    save(&window, QStringLiteral("window_fresh"));

    saveMenus(window);

    enableEverything(window);
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        save(&window, QStringLiteral("tab%1_%2").arg(i).arg(tabs->widget(i)->objectName()));
    }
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
