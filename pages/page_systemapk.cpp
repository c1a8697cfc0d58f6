// System APK page: the apks of the unpacked system partition.

#include "wrightbench.h"

#include "ui_page_systemapk.h"

#include <QShortcut>

void Wrightbench::setUpSystemApkPage()
{
    // The apk model and its columns are created here.
    connect(uiApk->AddApkBtn, &QPushButton::clicked, this, &Wrightbench::handleApkAddBtn);
    connect(uiApk->DelApkBtn, &QPushButton::clicked, this, &Wrightbench::handleApkDelBtn);
    // The Delete key anywhere in the window; the slot acts only on this page.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, this);
    connect(deleteKey, &QShortcut::activated, this, &Wrightbench::handleApkDelBtn);
}

void Wrightbench::handleLoadApks()
{
    // Reloads the apk list.
}

void Wrightbench::LoadAPKList(const QString &strdir)
{
    // Adds the apks under a folder to the list.
    Q_UNUSED(strdir);
}

void Wrightbench::Show_contextmenu(const QPoint &pos)
{
    // Offers "Del" for the apk under the cursor.
    Q_UNUSED(pos);
}

void Wrightbench::handleApkAddBtn()
{
    // Adds apks chosen in a file dialog.
}

void Wrightbench::handleApkDelBtn()
{
    // Deletes the selected apks.
}
