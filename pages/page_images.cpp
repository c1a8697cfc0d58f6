// Logos, wallpapers and boot animation: the image views of the Product Info
// page (inner tab widget imageConfig and the button imageBtn).

#include "page_images.h"

#include "animationcontroller.h"
#include "editwallpaperdialog.h"
#include "logofiles.h"
#include "wrightbench.h"

#include "android/apkresources.h"
#include "android/buildprop.h"
#include "core/archivehelper.h"
#include "core/dirhelpers.h"
#include "core/runlog.h"
#include "messageboxes.h"
#include "pipeline/worktree.h"

#include "ui_page_productinfo.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kLevel2 = QStringLiteral("./tmp/level2/");
const QString kLogoFolder = QStringLiteral("./tmp/level2/logo_res");
const QString kPowerOnLogo = QStringLiteral("./tmp/level2/logo_res/poweron");
const QString kBootupLogo = QStringLiteral("./tmp/level2/logo_res/bootup");
const QString kBootupLogo720 = QStringLiteral("./tmp/level2/logo_res/bootup_720");
const QString kBootupLogo1080 = QStringLiteral("./tmp/level2/logo_res/bootup_1080");

enum ImagePage { WallpaperPage = 0, PowerOnLogoPage = 1, BootupLogoPage = 2, AnimationPage = 3 };

// The logo resource folder, created when the unpack left none.
void ensureLogoFolder()
{
    QDir level2(kLevel2);
    if (level2.exists(QStringLiteral("logo_res")))
        return;
    level2.mkdir(QStringLiteral("logo_res"));
    logInfo(QStringLiteral("Create %1logo_res").arg(kLevel2));
    if (!level2.cd(QStringLiteral("logo_res")))
        logInfo(QStringLiteral("cd  %1 failed!").arg(kLogoFolder));
}

// The picture fitted into view, keeping its aspect ratio.
void showFitted(QLabel *view, const QImage &image)
{
    if (image.isNull()) {
        view->clear();
        return;
    }
    view->setPixmap(QPixmap::fromImage(image).scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The chosen picture as the logo converters take it.
QImage loadChosenImage(const QString &path)
{
    QImage image(path);
    if (image.isNull())
        image = loadImageFixingBmpHeader(path);
    return image;
}

// The box for a logo writer's failure; false when there was one.
bool logoWritten(QWidget *parent, LogoWrite result, const QString &path)
{
    switch (result) {
    case LogoWrite::Ok:
        return true;
    case LogoWrite::CannotOpen:
        errorBox(parent, QCoreApplication::translate("Wrightbench", "Error"),
                 QCoreApplication::translate("Wrightbench", "Unable to open image %1.").arg(path));
        break;
    case LogoWrite::WrongFormat:
        errorBox(parent, QCoreApplication::translate("Wrightbench", "Error"),
                 QCoreApplication::translate("Wrightbench", "The format of image isn't correct!"));
        break;
    }
    return false;
}

} // namespace

void ImagesPageState::reset()
{
    if (animation)
        animation->resetAnimation();
}

void Wrightbench::setUpImagesPage()
{
    imagesPage->animation = new AnimationController(this, uiProduct->aniView, this);
    connect(uiProduct->imageBtn, &QPushButton::clicked, this, &Wrightbench::handleImageBtn);
}

void Wrightbench::startAnimationPreview()
{
    if (imagesPage->animation)
        imagesPage->animation->startAnimation();
}

void Wrightbench::stopAnimationPreview()
{
    if (imagesPage->animation)
        imagesPage->animation->stopAnimation();
}

bool Wrightbench::showPowerOnLogo()
{
    uiProduct->logoView->clear();
    if (!QFileInfo::exists(kPowerOnLogo)) {
        logInfo(QStringLiteral("Unable to find the power-on logo!"));
        return false;
    }
    const QImage image = loadLogoImage(kPowerOnLogo);
    if (image.isNull()) {
        errorBox(this, tr("Error"), tr("The power-on logo is invalid!"));
        return false;
    }
    showFitted(uiProduct->logoView, image);
    return true;
}

namespace {

// The startup logo variant the product's display uses (bootup_1080,
// bootup_720, else bootup), kept in path; without a known display the
// variant stays as it was.
void chooseBootupLogoVariant(QString &path)
{
    int width = 0;
    int height = 0;
    // The display size is read from the work tree's build.prop, whose root
    // the apk step records; a depth without that step must still find it,
    // or the logo for the product's display would never be shown or replaced.
    if (level2Root().isEmpty())
        initApkInfo();
    // Without a known display the variant stays as it was.
    if (getDisplaySize(width, height)) {
        const int smaller = std::min(width, height);
        if (smaller >= 1080)
            path = kBootupLogo1080;
        else if (smaller >= 720)
            path = kBootupLogo720;
    }
    if (!QFileInfo::exists(path))
        path = kBootupLogo;
}

} // namespace

bool Wrightbench::showBootupLogo()
{
    uiProduct->BootuplogoView->clear();
    QString &path = imagesPage->currentBootupLogoPath;
    chooseBootupLogoVariant(path);
    if (!QFileInfo::exists(path)) {
        logInfo(QStringLiteral("Unable to find the startup logo!"));
        return false;
    }
    const QImage image = loadLogoImage(path);
    if (image.isNull()) {
        errorBox(this, tr("Error"), tr("The Startup logo is invalid!"));
        logInfo(QStringLiteral("The Startup logo is invalid!"));
        return false;
    }
    showFitted(uiProduct->BootuplogoView, image);
    return true;
}

void Wrightbench::handleChangeDefaultWaterpaper()
{
    const QString path = getDefaultWallpaperPath();
    const QImage image(path);
    if (image.isNull()) {
        errorBox(this, tr("Error"), tr("Cannot load %1").arg(path));
        return;
    }
    showFitted(uiProduct->bgView, image);
}

void Wrightbench::handleloadLogo()
{
    // The startup logo variant is chosen again for this package's display.
    imagesPage->currentBootupLogoPath = kBootupLogo;
    logInfo(QStringLiteral("Load PowerOnLogo"));
    showPowerOnLogo();
    logInfo(QStringLiteral("Load BootupLogo"));
    showBootupLogo();
    logInfo(QStringLiteral("Load DefaultWallpaper"));
    LoadDefaultWallpaperPath();
}

void Wrightbench::LoadAndStartAnimation()
{
    logInfo(QStringLiteral("Load Animation"));
    imagesPage->animation->loadAnimation();
    if (uiProduct->imageConfig->currentIndex() == AnimationPage) {
        logInfo(QStringLiteral("Start Animation"));
        imagesPage->animation->startAnimation();
    }
}

bool Wrightbench::LoadDefaultWallpaperPath()
{
    const QString path = getDefaultWallpaperPath();
    if (path.isEmpty()) {
        logInfo(QStringLiteral("Not find default Wallpaper"));
        uiProduct->bgView->clear();
        return false;
    }
    // An unreadable file shows an empty picture.
    showFitted(uiProduct->bgView, QImage(path));
    return true;
}

void Wrightbench::handleImageBtn()
{
    const int page = uiProduct->imageConfig->currentIndex();
    // A page the unpack did not fill has nothing to replace.
    if (!uiProduct->imageConfig->isTabEnabled(page))
        return;
    switch (page) {
    case WallpaperPage:
        handleDefaultWallpaperPic();
        break;
    case PowerOnLogoPage:
        handlePowerOnLogo();
        break;
    case BootupLogoPage:
        handleStartupLogo();
        break;
    case AnimationPage:
        replaceBootAnimation();
        break;
    default:
        break;
    }
}

void Wrightbench::replaceBootAnimation()
{
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Open animation file"), QStringLiteral("./"),
                                                        tr("Animation Files (*.zip)"));
    if (chosen.isEmpty())
        return;
    AnimationController *animation = imagesPage->animation;
    animation->stopAnimation();
    const QString zip = QString::fromLatin1(kBootAnimationZip);
    const QString folder = QString::fromLatin1(kBootAnimationFolder);
    const QString staging = folder + QStringLiteral(".new");
    auto keepOld = [&] {
        removeDirByShell(staging);
        if (uiProduct->imageConfig->currentIndex() == AnimationPage)
            animation->startAnimation();
    };
    logInfo(QStringLiteral("src: %1 dst: %2").arg(chosen, zip));

    // The chosen archive is extracted before it replaces anything: one that
    // cannot be read leaves the system's animation, and the frames shown,
    // as they were.
    removeDirByShell(staging);
    logInfo(QStringLiteral("run 7z x -y -o%1 %2").arg(staging, chosen));
    const ArchiveResult extracted = extractArchive(chosen, staging);
    if (!extracted.ok) {
        errorBox(this, tr("Error"), tr("Unable to extract the animation file %1: %2").arg(chosen, extracted.error));
        keepOld();
        return;
    }
    // Copied beside the old archive and renamed over it only when complete.
    QString why;
    if (!replaceFileWithCopy(chosen, zip, &why)) {
        errorBox(this, tr("Error"), tr("Unable to copy %1 to %2: %3").arg(chosen, zip, why));
        keepOld();
        return;
    }
    removeDirByShell(folder);
    if (!QDir().rename(staging, folder))
        logWarning(QStringLiteral("Cannot rename %1 to %2").arg(staging, folder));
    LoadAndStartAnimation();
    // The frames stay in memory; the folder is not needed any more.
    removeDirByShell(folder);
    removeDirByShell(staging);
}

void Wrightbench::handlePowerOnLogo()
{
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Open logo image file"), QStringLiteral("./"),
                                                        tr("Image Files (*.jpg *.png *.bmp)"));
    if (chosen.isEmpty())
        return;
    ensureLogoFolder();
    const QImage image = loadChosenImage(chosen);
    if (image.isNull()) {
        errorBox(this, tr("Error"), tr("Unable to load the input image to RGB16!"));
        return;
    }
    const QImage rgb16 = image.convertToFormat(QImage::Format_RGB16);
    if (rgb16.isNull()) {
        errorBox(this, tr("Error"), tr("Unable to convert the input image to RGB16!"));
        return;
    }
    if (!logoWritten(this, writeRgb565Bmp(rgb16, kPowerOnLogo), kPowerOnLogo))
        return;
    showPowerOnLogo();
}

void Wrightbench::handleDefaultWallpaperPic()
{
    EditWallpaperDialog dialog;
    dialog.refreshWallpaperList();
    connect(&dialog, &EditWallpaperDialog::ChangeDefWallpaper, this, &Wrightbench::handleChangeDefaultWaterpaper);
    dialog.exec();
}

void Wrightbench::handleStartupLogo()
{
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Open image file"), QStringLiteral("./"),
                                                        tr("Image Files (*.jpg *.png *.bmp)"));
    if (chosen.isEmpty()) {
        qDebug() << "file name is empty";
        return;
    }
    ensureLogoFolder();
    const QImage image = loadChosenImage(chosen);
    if (image.isNull()) {
        errorBox(this, tr("Error"), tr("The pictures you load is not right! please check the picture!"));
        return;
    }
    const QMessageBox::StandardButton answer = infoBox(
        this, tr("Boot-up Logo Colour Depth"),
        tr("Do you want to convert to RGB16 format? choose \"yes\" will convert to RGB16, choose \"no\" will convert "
           "to RGB24"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return;
    // The unpack shows the logos before the system (and its display size)
    // is unpacked: look again, so the variant the display uses is replaced
    // (the logo there now need not be readable: it is being replaced).
    chooseBootupLogoVariant(imagesPage->currentBootupLogoPath);
    const QString path = imagesPage->currentBootupLogoPath;
    LogoWrite written;
    if (answer == QMessageBox::Yes) {
        const QImage rgb16 = image.convertToFormat(QImage::Format_RGB16);
        if (rgb16.isNull()) {
            errorBox(this, tr("Error"), tr("Unable to convert the input image to RGB16!"));
            return;
        }
        written = writeRgb565Bmp(rgb16, path);
    } else if (answer == QMessageBox::No) {
        const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
        if (rgb32.isNull()) {
            errorBox(this, tr("Error"), tr("Unable to convert the input image to RGB24!"));
            return;
        }
        written = writeRgb24Bmp(rgb32, path);
    } else {
        return;
    }
    if (!logoWritten(this, written, path)) {
        errorBox(this, tr("Error"), tr("Write Image file failed!"));
        return;
    }
    showBootupLogo();
}
