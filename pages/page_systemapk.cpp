// System APK page: the apks of the unpacked system partition.

#include "page_systemapk.h"

#include "wrightbench.h"

#include "ui_page_systemapk.h"

#include <QShortcut>

void SystemApkPageState::reset()
{
    *this = SystemApkPageState();
}

void Wrightbench::setUpSystemApkPage()
{
    // The apk list is not shown yet: adding and deleting wait for it.
    markNotAvailableYet({uiApk->tableViewSystemAPK, uiApk->AddApkBtn, uiApk->DelApkBtn});
    connect(uiApk->AddApkBtn, &QPushButton::clicked, this, &Wrightbench::handleApkAddBtn);
    connect(uiApk->DelApkBtn, &QPushButton::clicked, this, &Wrightbench::handleApkDelBtn);
    // The Delete key anywhere in the window deletes the selected apks; off
    // until there is a list to delete from.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, this);
    deleteKey->setEnabled(false);
    connect(deleteKey, &QShortcut::activated, this, &Wrightbench::handleApkDelBtn);
}

void Wrightbench::handleLoadApks()
{
    // not implemented yet: reloads the apk list.
}

void Wrightbench::LoadAPKList(const QString &strdir)
{
    // not implemented yet: adds the apks under a folder to the list (not connected).
    Q_UNUSED(strdir);
}

void Wrightbench::Show_contextmenu(const QPoint &pos)
{
    // not implemented yet: offers "Del" for the apk under the cursor (not connected).
    Q_UNUSED(pos);
}

void Wrightbench::handleApkAddBtn()
{
    // not implemented yet: adds apks chosen in a file dialog.
}

void Wrightbench::handleApkDelBtn()
{
    // not implemented yet: deletes the selected apks.
}
