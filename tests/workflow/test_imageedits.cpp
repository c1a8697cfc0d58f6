// The image views' edits reach the package: the power-on and boot-up logos,
// the default wallpaper and the boot animation replaced on the sample
// package through the window, packed, and unpacked into a fresh workspace,
// where the pages show the new pictures and the animation plays its frames.

#include "workflow_fixtures.h"

#include "guitesting.h"
#include "testsupport.h"

#include "android/apkresources.h"
#include "core/archivehelper.h"
#include "pages/animationcontroller.h"
#include "pipeline/samplepackage.h"
#include "pipeline/worktree.h"

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

namespace {

// The areas ticked in the unpack dialog's depth choice (product, logo and default), handed to
// tickDepth on every unpack this test makes through the window.
const QStringList kDepth = {QStringLiteral("checkBox_Product"), QStringLiteral("checkBox_Logo"),
                            QStringLiteral("checkBox_Default")};

bool unpackThroughWindow(Wrightbench &window, const QString &package)
{
    // The answerer handles the dialogs in order: it ticks the depth boxes first, then answers the
    // file dialog with the package. The result is true only when the run ends in time and the last
    // message box shown reads "Unpack success!"; a timeout or no message at all gives false.
    ModalAnswerer answerer({tickDepth(kDepth), chooseFile(package)});
    child<QPushButton>(window, QStringLiteral("usbUnpackBtn"))->click();
    if (!waitForRunEnd(window))
        return false;
    return !answerer.shown.isEmpty() && answerer.shown.constLast().text == QStringLiteral("Unpack success!");
}

// A window that may decode apks: the Java probe is taken as passed.
std::unique_ptr<Wrightbench> javaWindow()
{
    auto window = makeInitializedWindow();
    // Setting the flag directly stands in for the Java check, so the pages that decode apks are
    // enabled without running any probe.
    window->jdkAvailable = true;
    window->show();
    return window;
}

void showImagePage(Wrightbench &window, int page)
{
    // The Product tab is selected before the sub-page index is set. processEvents lets the page
    // switch take effect before the test clicks or reads a view. As this test uses them, index 0
    // is the wallpaper, 1 the power-on logo, 2 the boot-up logo and 3 the animation.
    child<QTabWidget>(window, QStringLiteral("tabWidget"))->setCurrentWidget(child<QWidget>(window, QStringLiteral("tab_Product")));
    child<QTabWidget>(window, QStringLiteral("imageConfig"))->setCurrentIndex(page);
    QCoreApplication::processEvents();
}

bool shows(Wrightbench &window, const char *view)
{
    // A view counts as showing a picture when its label holds a non-null pixmap.
    return !child<QLabel>(window, QLatin1String(view))->pixmap().isNull();
}

QStringList frameNames(AnimationController *a)
{
    // Names are flattened as folder/name, part by part and then frame by frame, giving for example
    // "loop/new0.png".
    QStringList names;
    for (const AnimationController::Part &part : a->parts())
        for (const AnimationController::Frame &frame : part.frames)
            names << part.folder + QLatin1Char('/') + frame.name;
    return names;
}

} // namespace

TEST(ImageEdits, LogosWallpaperAndAnimationSurviveAPackAndAnUnpack)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("sample.img"));
    QString error;
    ASSERT_EQ(makeSamplePackage(package, {}, &error), 0) << error.toStdString();
    const QString logo = ws.file(QStringLiteral("desk/logo.png"));
    QDir().mkpath(ws.file(QStringLiteral("desk")));
    // A single 160 by 90 picture in a known green serves as both logos, so their stored sizes and
    // the colour read back later can be worked out.
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(qRgb(20, 200, 60));
    ASSERT_TRUE(picture.save(logo));
    // The new animation: one part of three frames, looped.
    const QString anim = ws.file(QStringLiteral("desk/anim"));
    // The description is width, height and frame rate, followed by one part: "p", played 0 times
    // (looped), a pause of 0, from the folder "loop".
    ASSERT_TRUE(writeFile(anim + QStringLiteral("/desc.txt"), "320 180 15\np 0 0 loop\n"));
    ASSERT_TRUE(QDir().mkpath(anim + QStringLiteral("/loop")));
    for (int i = 0; i < 3; ++i) {
        QImage frame(32, 18, QImage::Format_RGB32);
        frame.fill(qRgb(0, 0, 80 * (i + 1)));
        ASSERT_TRUE(frame.save(anim + QStringLiteral("/loop/new%1.png").arg(i)));
    }
    const QString zip = ws.file(QStringLiteral("desk/new animation.zip"));
    ASSERT_TRUE(createZipFromFolder(zip, anim, true).ok);
    const QString output = ws.file(QStringLiteral("edited.img"));

    QByteArray poweron, bootup, wallpaper;
    {
        auto window = javaWindow();
        ASSERT_TRUE(unpackThroughWindow(*window, package));
        // The unpack showed what the package has.
        EXPECT_TRUE(shows(*window, "logoView"));
        EXPECT_TRUE(shows(*window, "BootuplogoView"));
        EXPECT_TRUE(shows(*window, "bgView"));
        auto *animation = window->findChild<AnimationController *>();
        ASSERT_NE(animation, nullptr);
        // The sample's animation has two parts, so the one-part result checked later shows that
        // the replacement took effect.
        EXPECT_EQ(animation->parts().size(), 2);

        showImagePage(*window, 1);
        {
            ModalAnswerer answerer({chooseFile(logo)});
            child<QPushButton>(*window, QStringLiteral("imageBtn"))->click();
        }
        showImagePage(*window, 2);
        {
            // After the file is chosen, the boot-up page raises a further message box, which is
            // answered No.
            ModalAnswerer answerer({chooseFile(logo), [](QWidget *w) {
                                        qobject_cast<QMessageBox *>(w)->button(QMessageBox::No)->click();
                                    }});
            child<QPushButton>(*window, QStringLiteral("imageBtn"))->click();
        }
        poweron = readFile(QStringLiteral("tmp/level2/logo_res/poweron"));
        // The 1280 by 720 display of the sample shows and replaces its 720 variant.
        bootup = readFile(QStringLiteral("tmp/level2/logo_res/bootup_720"));
        // The logo is 160 by 90, so the power-on file holds 90 rows of 320 bytes (two bytes a
        // pixel) after a 70-byte header. The boot-up file holds 90 rows of 480 bytes (three bytes
        // a pixel) after a 54-byte header.
        EXPECT_EQ(poweron.size(), 70 + 90 * 320);
        EXPECT_EQ(bootup.size(), 54 + 90 * 480);

        showImagePage(*window, 0);
        {
            ModalAnswerer answerer({[](QWidget *w) {
                auto *list = w->findChild<QListWidget *>(QStringLiteral("listWidget_BKGround"));
                ASSERT_NE(list, nullptr);
                // The sample offers three wallpapers. Row 1 is set as the default and the dialog
                // is accepted, and this dialog is the only one expected.
                ASSERT_EQ(list->count(), 3);
                list->setCurrentRow(1);
                w->findChild<QPushButton *>(QStringLiteral("pushButton_SetDefaultWallpaper"))->click();
                static_cast<QDialog *>(w)->accept();
            }});
            child<QPushButton>(*window, QStringLiteral("imageBtn"))->click();
            EXPECT_EQ(answerer.shown.size(), 1);
        }
        wallpaper = readFile(getDefaultWallpaperPath());
        ASSERT_FALSE(wallpaper.isEmpty());

        showImagePage(*window, 3);
        {
            ModalAnswerer answerer({chooseFile(zip)});
            child<QPushButton>(*window, QStringLiteral("imageBtn"))->click();
            EXPECT_EQ(answerer.shown.size(), 1);
        }
        // The controller already lists the new zip's frames before the pack runs.
        EXPECT_EQ(frameNames(animation), (QStringList{"loop/new0.png", "loop/new1.png", "loop/new2.png"}));

        ModalAnswerer answerer({chooseFile(output)});
        child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->click();
        // A pack of the whole package is slow, so it gets a much longer wait than the default.
        ASSERT_TRUE(waitForRunEnd(*window, 900000));
        ASSERT_FALSE(answerer.shown.isEmpty());
        ASSERT_EQ(answerer.shown.constLast().text, QStringLiteral("Pack success!"));
    }

    TempWorkspace fresh;
    // The check runs in a fresh workspace and window, so whatever is read or shown below comes
    // only from unpacking the edited package.
    auto window = javaWindow();
    ASSERT_TRUE(unpackThroughWindow(*window, output));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/logo_res/poweron")), poweron);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/logo_res/bootup_720")), bootup);
    EXPECT_EQ(readFile(getDefaultWallpaperPath()), wallpaper);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/system/media/bootanimation.zip")), readFile(zip));
    EXPECT_TRUE(shows(*window, "logoView"));
    EXPECT_TRUE(shows(*window, "BootuplogoView"));
    EXPECT_TRUE(shows(*window, "bgView"));
    // The logo view shows the new green picture.
    const QImage shown = child<QLabel>(*window, QStringLiteral("logoView"))->pixmap().toImage();
    // The centre pixel may differ by up to 8 from the saved green because the power-on logo is
    // stored at two bytes a pixel, which loses colour precision.
    EXPECT_NEAR(shown.pixelColor(shown.width() / 2, shown.height() / 2).green(), 200, 8);

    auto *animation = window->findChild<AnimationController *>();
    EXPECT_EQ(frameNames(animation), (QStringList{"loop/new0.png", "loop/new1.png", "loop/new2.png"}));
    showImagePage(*window, 3);
    // Showing the animation page starts playback. One update step then shows the first frame of
    // the new part.
    EXPECT_TRUE(animation->isRunning());
    animation->updateAnimation();
    EXPECT_EQ(animation->shownFrame(), QStringLiteral("loop/new0.png"));
    EXPECT_TRUE(shows(*window, "aniView"));
}
