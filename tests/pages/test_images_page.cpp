// The image views of the Product Info page: the logo files and their views,
// the boot animation player and its replacement, and the wallpaper dialog,
// over small work trees made here.

#include "pagetesting.h"

#include "android/buildprop.h"
#include "core/archivehelper.h"
#include "imageformats/byteorder.h"
#include "pages/animationcontroller.h"
#include "pages/editwallpaperdialog.h"
#include "pages/logofiles.h"
#include "pages/page_images.h"

#include <QDomDocument>
#include <QLabel>
#include <QListWidget>

namespace {

// Work tree paths are relative, so these files are made under the test's current directory.
const QString kLevel2 = QStringLiteral("tmp/level2/");

// Fills an RGB32 image whose channels vary with x, y and x*y, so neighbouring pixels differ. A
// writer that swaps channels or flips rows then fails the pixel comparisons. The image is
// converted to the requested format at the end.
QImage pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y + 17) % 256));
    return image.convertToFormat(format);
}

// Creates the parent folders first, then saves a solid-colour picture, returning false if the save
// fails.
bool savePicture(const QString &path, int width, int height, QRgb colour, const char *format = "PNG")
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, format);
}

// A system that says its version and display size: 4.2 systems name the
// size in the display mode script.
void writeSystem(const QByteArray &version, int width, int height)
{
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("system/build.prop"), "ro.build.version.release=" + version + "\n"));
    // The fbset line gives the width and height as the first pair of numbers, then repeats the
    // width and doubles the height. For 1280 by 720 that is "-g 1280 720 1280 1440 32".
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("system/bin/set_display_mode.sh"),
                          "case $1 in\n    panel)\n        fbset -fb /dev/graphics/fb0 -g " + QByteArray::number(width)
                              + " " + QByteArray::number(height) + " " + QByteArray::number(width) + " "
                              + QByteArray::number(height * 2) + " 32\n        ;;\nesac\n"));
}

QByteArray arraysXml(const QStringList &wallpapers)
{
    // Every file carries an unrelated "other" array holding "keep", so tests can check that edits
    // to the wallpaper list leave other arrays alone.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                     "    <string-array name=\"other\">\n        <item>keep</item>\n    </string-array>\n";
    // With no names, the wallpapers array is left out entirely rather than written empty.
    if (!wallpapers.isEmpty()) {
        xml += "    <string-array name=\"wallpapers\">\n";
        for (const QString &w : wallpapers)
            xml += "        <item>" + w.toUtf8() + "</item>\n";
        xml += "    </string-array>\n";
    }
    return xml + "</resources>\n";
}

// The items of the wallpapers array of an arrays.xml, and the array's parent.
QStringList wallpaperItems(const QString &path, QString *parent = nullptr)
{
    QDomDocument doc;
    // A file that does not parse gives a one-item list that matches no expected list, so the
    // comparison fails with a readable value.
    if (!doc.setContent(readFile(path)))
        return {QStringLiteral("<not XML>")};
    QStringList items;
    const QDomNodeList arrays = doc.elementsByTagName(QStringLiteral("string-array"));
    // Items from every array named "wallpapers" are appended. The parent is set at each match, so
    // it ends with the last match's parent tag.
    for (int i = 0; i < arrays.size(); ++i) {
        const QDomElement array = arrays.at(i).toElement();
        if (array.attribute(QStringLiteral("name")) != QLatin1String("wallpapers"))
            continue;
        if (parent)
            *parent = array.parentNode().toElement().tagName();
        for (QDomElement item = array.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
            items << item.text();
    }
    return items;
}

class ImagesPage : public PageWindowTest
{
protected:
    // Each test starts from a 4.2.2 system with a 1280 by 720 display and empty logo_res and
    // system/media folders.
    void SetUp() override
    {
        writeSystem("4.2.2", 1280, 720);
        ASSERT_TRUE(QDir().mkpath(kLevel2 + QStringLiteral("logo_res")));
        ASSERT_TRUE(QDir().mkpath(kLevel2 + QStringLiteral("system/media")));
        ASSERT_EQ(initApkInfo(), 0);
    }
    QTabWidget *imageConfig() { return child<QTabWidget>(*window, QStringLiteral("imageConfig")); }
    QLabel *view(const char *name) { return child<QLabel>(*window, QLatin1String(name)); }
    // The image page made current with every image tab enabled.
    void openImagePage(int page)
    {
        // The Logo level is shown first, and the System and DefaultSettings levels are opened
        // after it, before the requested tab is made current.
        showPage(ShowLevel::Logo, 1, QStringLiteral("tab_Product"));
        window->handleShowWidgets(int(ShowLevel::System), 0);
        window->handleShowWidgets(int(ShowLevel::DefaultSettings), 0);
        imageConfig()->setCurrentIndex(page);
        // Delivers the events the tab switch posted before the test goes on.
        QCoreApplication::processEvents();
    }
    void clickImageButton() { child<QPushButton>(*window, QStringLiteral("imageBtn"))->click(); }
    AnimationController *animation() { return window->findChild<AnimationController *>(); }
    // Source pictures for the file dialogs live under "desk" in the workspace, outside the work
    // tree.
    QString desk(const QString &name) { return ws.file(QStringLiteral("desk/") + name); }
};

} // namespace

TEST(LogoFiles, WritersGiveExactSizesAndDecodeBackToTheirPixels)
{
    TempWorkspace ws;
    const QImage rgb16 = pattern(100, 50, QImage::Format_RGB16);
    const QString poweron = ws.file(QStringLiteral("poweron"));
    // A 100 by 50 RGB16 image at 2 bytes a pixel has 200-byte rows that need no padding. With a
    // 70-byte header (14 file, 40 info, 16 for four masks), the file is 70 + 50 * 200 = 10070
    // bytes.
    ASSERT_EQ(writeRgb565Bmp(rgb16, poweron), LogoWrite::Ok);
    const QByteArray b565 = readFile(poweron);
    ASSERT_EQ(b565.size(), 70 + 50 * 200);
    const auto *h = reinterpret_cast<const unsigned char *>(b565.constData());
    // The header is read little-endian at BMP offsets: file size at 2, pixel offset at 10, bits
    // per pixel at 28 and compression at 30 (3, bit fields). The red, green, blue and alpha masks
    // follow at 54 to 66.
    EXPECT_EQ(getLe32(h + 2), 70u + 50 * 200);
    EXPECT_EQ(getLe32(h + 10), 70u);
    EXPECT_EQ(getLe16(h + 28), 16u);
    EXPECT_EQ(getLe32(h + 30), 3u);
    EXPECT_EQ(getLe32(h + 54), 0xF800u);
    EXPECT_EQ(getLe32(h + 58), 0x07E0u);
    EXPECT_EQ(getLe32(h + 62), 0x001Fu);
    EXPECT_EQ(getLe32(h + 66), 0u);
    // Decoding with Qt's BMP reader and converting back to RGB16 must give exactly the pixels
    // written.
    const QImage back565(poweron, "BMP");
    ASSERT_FALSE(back565.isNull());
    EXPECT_EQ(back565.convertToFormat(QImage::Format_RGB16), rgb16);

    const QImage rgb32 = pattern(3, 2, QImage::Format_RGB32);
    const QString bootup = ws.file(QStringLiteral("bootup"));
    ASSERT_EQ(writeRgb24Bmp(rgb32, bootup), LogoWrite::Ok);
    // Three pixels at 3 bytes make 9, padded to 12 per row. Two rows plus a 54-byte header give 78
    // bytes.
    EXPECT_EQ(readFile(bootup).size(), 54 + 2 * 12);
    const QImage back24(bootup, "BMP");
    ASSERT_FALSE(back24.isNull());
    EXPECT_EQ(back24.convertToFormat(QImage::Format_RGB32), rgb32);

    // A 32-bit picture is not handed to the 16-bit writer; the file stays.
    EXPECT_EQ(writeRgb565Bmp(rgb32, poweron), LogoWrite::WrongFormat);
    EXPECT_EQ(readFile(poweron), b565);
    // A target inside a folder that does not exist gives CannotOpen.
    EXPECT_EQ(writeRgb565Bmp(rgb16, ws.file(QStringLiteral("no/such/folder/poweron"))), LogoWrite::CannotOpen);

    // The 56-byte info header is read; the same file with a 57 is not.
    QByteArray v3 = readFile(bootup);
    // Offset 14 holds the info header size. Only that field changes; the rest stays as the 24-bit
    // writer made it.
    putLe32(reinterpret_cast<unsigned char *>(v3.data()) + 14, 56);
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("v3.bmp")), v3));
    // loadLogoImage accepts a size of 56 and returns the same pixels. With 57 it returns a null
    // image.
    EXPECT_EQ(loadLogoImage(ws.file(QStringLiteral("v3.bmp"))).convertToFormat(QImage::Format_RGB32), rgb32);
    putLe32(reinterpret_cast<unsigned char *>(v3.data()) + 14, 57);
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("v3.bmp")), v3));
    EXPECT_TRUE(loadLogoImage(ws.file(QStringLiteral("v3.bmp"))).isNull());
}

TEST_F(ImagesPage, LogoViewsShowReadableLogosAndNameBrokenOnes)
{
    // Both logos get the same 64 by 32 file with the header size patched to 56. Loading therefore
    // shows no box and fills both views.
    ASSERT_EQ(writeRgb24Bmp(pattern(64, 32, QImage::Format_RGB32), kLevel2 + QStringLiteral("logo_res/poweron")),
              LogoWrite::Ok);
    QByteArray v3 = readFile(kLevel2 + QStringLiteral("logo_res/poweron"));
    putLe32(reinterpret_cast<unsigned char *>(v3.data()) + 14, 56);
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("logo_res/poweron"), v3));
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("logo_res/bootup"), v3));
    {
        ModalAnswerer answerer;
        window->handleloadLogo();
        EXPECT_EQ(boxes(answerer), QStringList());
    }
    EXPECT_FALSE(view("logoView")->pixmap().isNull());
    EXPECT_FALSE(view("BootuplogoView")->pixmap().isNull());

    // A header size of 12345 makes both files unreadable. Each gets its own error box, power-on
    // first, and each view is cleared.
    putLe32(reinterpret_cast<unsigned char *>(v3.data()) + 14, 12345);
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("logo_res/poweron"), v3));
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("logo_res/bootup"), v3));
    ModalAnswerer answerer;
    window->handleloadLogo();
    EXPECT_EQ(boxes(answerer), (QStringList{QStringLiteral("Error: The power-on logo is invalid!"),
                                            QStringLiteral("Error: The Startup logo is invalid!")}));
    EXPECT_TRUE(view("logoView")->pixmap().isNull());
    EXPECT_TRUE(view("BootuplogoView")->pixmap().isNull());
}

TEST_F(ImagesPage, ReplacedLogosKeepTheirSizeAndTheStartupVariantShown)
{
    // A 1920 by 1080 display without a bootup_1080 logo shows and replaces "bootup".
    writeSystem("4.2.2", 1920, 1080);
    // Only "bootup" exists, 8 by 8 at 24 bits: 54 + 8 * 24 = 246 bytes, the size the Cancel case
    // below must keep.
    ASSERT_EQ(writeRgb24Bmp(pattern(8, 8, QImage::Format_RGB32), kLevel2 + QStringLiteral("logo_res/bootup")),
              LogoWrite::Ok);
    window->handleloadLogo();
    ASSERT_TRUE(savePicture(desk(QStringLiteral("logo.png")), 100, 50, qRgb(200, 40, 10)));
    ASSERT_TRUE(savePicture(desk(QStringLiteral("small.png")), 3, 2, qRgb(1, 2, 3)));
    ASSERT_TRUE(writeFile(desk(QStringLiteral("broken.png")), "not a picture"));

    // Page 1 replaces the power-on logo. The file dialog is the only modal shown.
    openImagePage(1);
    {
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("logo.png")))});
        clickImageButton();
        EXPECT_EQ(boxes(answerer).size(), 1); // the file dialog only
    }
    // The 100 by 50 picture is stored at 16 bits, 70 + 50 * 200 bytes, as in the writer test.
    EXPECT_EQ(readFile(kLevel2 + QStringLiteral("logo_res/poweron")).size(), 70 + 50 * 200);
    EXPECT_FALSE(view("logoView")->pixmap().isNull());
    {
        // A file that does not decode gives the RGB16 error and leaves the earlier power-on logo
        // in place.
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("broken.png")))});
        clickImageButton();
        EXPECT_TRUE(boxes(answerer).contains(QStringLiteral("Error: Unable to load the input image to RGB16!")));
    }
    EXPECT_EQ(readFile(kLevel2 + QStringLiteral("logo_res/poweron")).size(), 70 + 50 * 200);

    // Page 2 replaces the startup logo and asks a question after the file is chosen.
    openImagePage(2);
    struct Case
    {
        QMessageBox::StandardButton answer;
        int size;
    };
    const QByteArray before = readFile(kLevel2 + QStringLiteral("logo_res/bootup"));
    // Cases run in order on the same file. Cancel keeps the 246-byte original. No writes the 3 by
    // 2 picture at 24 bits (54 + 2 * 12 = 78 bytes). Yes writes it at 16 bits, 6 bytes a row
    // padded to 8, so 70 + 2 * 8 = 86 bytes.
    for (const Case &c : {Case{QMessageBox::Cancel, int(before.size())}, Case{QMessageBox::No, 54 + 2 * 12},
                          Case{QMessageBox::Yes, 70 + 2 * 8}}) {
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("small.png"))), answer(c.answer)});
        clickImageButton();
        EXPECT_EQ(readFile(kLevel2 + QStringLiteral("logo_res/bootup")).size(), c.size) << int(c.answer);
        // No answer creates a bootup_1080 file, although the display is 1920 by 1080.
        EXPECT_FALSE(QFileInfo::exists(kLevel2 + QStringLiteral("logo_res/bootup_1080")));
    }
    EXPECT_FALSE(view("BootuplogoView")->pixmap().isNull());
}

// Replacing a startup logo that cannot be read: Cancel changes nothing and
// shows no error, Yes writes the new logo without a box about the old one.
TEST_F(ImagesPage, ReplacingABrokenStartupLogoSaysNothingAboutTheOldOne)
{
    // The startup logo holds bytes no reader accepts. It is loaded under an answerer, so any box
    // it raises cannot block the test.
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("logo_res/bootup"), "not a logo"));
    {
        ModalAnswerer answerer;
        window->handleloadLogo();
    }
    ASSERT_TRUE(savePicture(desk(QStringLiteral("small.png")), 3, 2, qRgb(1, 2, 3)));
    openImagePage(2);
    {
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("small.png"))), answer(QMessageBox::Cancel)});
        clickImageButton();
        // Two modals are expected, the file dialog and the question, and no third box about the
        // old logo. Cancel leaves the bytes and the empty view as they were.
        EXPECT_EQ(answerer.shown.size(), 2) << boxes(answerer).join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(readFile(kLevel2 + QStringLiteral("logo_res/bootup")), QByteArray("not a logo"));
    EXPECT_TRUE(view("BootuplogoView")->pixmap().isNull());
    {
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("small.png"))), answer(QMessageBox::Yes)});
        clickImageButton();
        EXPECT_EQ(answerer.shown.size(), 2) << boxes(answerer).join(QLatin1Char('\n')).toStdString();
    }
    // Yes writes the 3 by 2 picture at 16 bits, 86 bytes, and the view now shows it.
    EXPECT_EQ(readFile(kLevel2 + QStringLiteral("logo_res/bootup")).size(), 70 + 2 * 8);
    EXPECT_FALSE(view("BootuplogoView")->pixmap().isNull());
}

namespace {

// An extracted animation: desc.txt and part folders of solid frames, the
// frame's colour telling its part and number.
void writeAnimation(const QString &folder, const QByteArray &desc, const QMap<QString, QStringList> &parts)
{
    // Every frame is a solid 16 by 8 picture. Its red channel rises by 20 per frame across all
    // parts, taken in the map's key order.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/desc.txt"), desc));
    int n = 0;
    for (auto it = parts.begin(); it != parts.end(); ++it)
        for (const QString &frame : it.value())
            ASSERT_TRUE(savePicture(folder + QLatin1Char('/') + it.key() + QLatin1Char('/') + frame, 16, 8,
                                    qRgb(++n * 20, 0, 0)));
}

// The frames shown by n ticks.
QStringList play(AnimationController &a, int ticks)
{
    // Each tick advances the animation once and records the frame name shown after it.
    QStringList shown;
    for (int i = 0; i < ticks; ++i) {
        a.updateAnimation();
        shown << a.shownFrame();
    }
    return shown;
}

} // namespace

TEST_F(ImagesPage, AnimationPlaysItsPartsInOrderAndRefusesBrokenDescriptions)
{
    QLabel display;
    display.resize(601, 422);
    AnimationController a(nullptr, &display);
    const QString folder = ws.file(QStringLiteral("anim"));
    // The first desc.txt line gives width, height and fps. Each "p" line gives a play count, a
    // pause and a part folder, as in the Android boot animation format.
    writeAnimation(folder, "640 360 30\np 1 0 part0\np 0 0 part1\np 2 0 part2\n",
                   {{QStringLiteral("part0"), {QStringLiteral("10.png"), QStringLiteral("2.png"), QStringLiteral("1.png")}},
                    {QStringLiteral("part1"), {QStringLiteral("a.png"), QStringLiteral("b.png")}},
                    {QStringLiteral("part2"), {QStringLiteral("x.png")}}});
    // notes.txt is not a picture and must be skipped without an error box.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/part0/notes.txt"), "not a frame"));
    {
        ModalAnswerer answerer;
        ASSERT_TRUE(a.loadAnimation(folder));
        EXPECT_EQ(boxes(answerer), QStringList());
    }
    ASSERT_EQ(a.parts().size(), 2); // the third part line is ignored
    EXPECT_EQ(a.fps(), 30);
    // startAnimation reports 5, the number of frames loaded: three in part0 and two in part1.
    EXPECT_EQ(a.startAnimation(), 5);
    // 1000 ms / 30 fps = 33.3, truncated to 33.
    EXPECT_EQ(a.interval(), 33);
    EXPECT_TRUE(a.isRunning());
    // part0 once (frames in name order), then part1 for ever.
    EXPECT_EQ(play(a, 9), (QStringList{"part0/1.png", "part0/10.png", "part0/2.png", "part1/a.png", "part1/b.png",
                                       "part1/a.png", "part1/b.png", "part1/a.png", "part1/b.png"}));
    EXPECT_TRUE(a.isRunning());
    // The 16 by 8 frame is stored as 8 by 16.
    EXPECT_EQ(a.parts().at(0).frames.at(0).image.size(), QSize(8, 16)); // turned upright
    EXPECT_FALSE(display.pixmap().isNull());
    // stopAnimation returns true when it stops a running animation. The second call finds nothing
    // running and returns false.
    EXPECT_TRUE(a.stopAnimation());
    EXPECT_FALSE(a.stopAnimation());

    // A part whose folder holds no frames: the load says so, and playback
    // shows the parts before it and then stops on their last frame.
    writeFile(folder + QStringLiteral("/desc.txt"), "640 360 10\r\np 2 0 part2\r\np 0 0 empty\r\n");
    // The "empty" folder exists but holds no frames. The desc.txt above uses CRLF line ends, which
    // still parse.
    QDir().mkpath(folder + QStringLiteral("/empty"));
    {
        ModalAnswerer answerer;
        // The load fails with one box naming the folder, yet part2 stays loaded: startAnimation
        // reports its single frame.
        EXPECT_FALSE(a.loadAnimation(folder));
        EXPECT_EQ(boxes(answerer),
                  QStringList{QStringLiteral("Error: Unable to get image in the directory \"%1/empty\"!").arg(folder)});
    }
    EXPECT_EQ(a.startAnimation(), 1);
    // part2's count of 2 shows x.png on two ticks. Playback then stops and keeps showing that last
    // frame.
    EXPECT_EQ(play(a, 4), (QStringList{"part2/x.png", "part2/x.png", "part2/x.png", "part2/x.png"}));
    EXPECT_FALSE(a.isRunning());
    EXPECT_EQ(a.currentPart(), 2);

    struct Case
    {
        const char *name;
        QByteArray desc;
        QStringList boxes;
    };
    // Each bad description fails the load with exactly these boxes and leaves nothing to play, so
    // a later tick does nothing.
    const QList<Case> cases = {
        {"0 frames per second", "640 360 0\np 1 0 part0\n", {"Error: the FPS can't be equal to zero!"}},
        {"part of type c", "640 360 30\nc 1 0 part0\n",
         {"Error: The content of animation config file desc.txt isn't correct!"}},
        {"part outside the folder", "640 360 30\np 1 0 ..\n",
         {"Error: The content of animation config file desc.txt isn't correct!"}},
        {"part folder missing", "640 360 30\np 1 0 gone\n",
         {QStringLiteral("Error: Unable to get image in the directory \"%1/gone\"!").arg(folder)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder + QStringLiteral("/desc.txt"), c.desc);
        ModalAnswerer answerer;
        EXPECT_FALSE(a.loadAnimation(folder));
        EXPECT_EQ(boxes(answerer), c.boxes);
        EXPECT_EQ(a.startAnimation(), 0);
        EXPECT_FALSE(a.isRunning());
        a.updateAnimation(); // nothing to show, nothing asked for
    }
    // Without desc.txt, the load reports these two boxes in this order.
    QFile::remove(folder + QStringLiteral("/desc.txt"));
    {
        ModalAnswerer answerer;
        EXPECT_FALSE(a.loadAnimation(folder));
        EXPECT_EQ(boxes(answerer), (QStringList{"Error: Unable to open desc.txt!",
                                                "Error: Unable to open animation config file desc.txt!"}));
    }
    // No extracted animation: nothing to play, nothing to complain about.
    EXPECT_TRUE(a.loadAnimation(ws.file(QStringLiteral("none"))));
    EXPECT_TRUE(a.parts().isEmpty());

    // A frame whose header claims a picture of 9000 by 9000 is skipped
    // before anything is decoded.
    QByteArray huge(54, '\0');
    auto *h = reinterpret_cast<unsigned char *>(huge.data());
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h + 2, 54);
    putLe32(h + 10, 54);
    putLe32(h + 14, 40);
    putLe32(h + 18, 9000);
    putLe32(h + 22, 9000);
    putLe16(h + 26, 1);
    putLe16(h + 28, 24);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/part1/0.bmp"), huge));
    writeFile(folder + QStringLiteral("/desc.txt"), "1 1 5\np 1 0 part1\n");
    ASSERT_TRUE(a.loadAnimation(folder));
    ASSERT_EQ(a.parts().size(), 1);
    // The oversized 0.bmp is skipped, and the two frames a.png and b.png remain.
    EXPECT_EQ(a.parts().at(0).frames.size(), 2);
}

TEST_F(ImagesPage, ReplacingTheAnimationKeepsTheOldOneUnlessTheNewOneReads)
{
    // The extracted frames live in the work tree's bootanimation folder, and the system's archive
    // sits in system/media.
    const QString frames = kLevel2 + QStringLiteral("bootanimation");
    const QString zip = kLevel2 + QStringLiteral("system/media/bootanimation.zip");
    writeAnimation(ws.file(QStringLiteral("old")), "1 1 10\np 0 0 p\n", {{QStringLiteral("p"), {QStringLiteral("0.png")}}});
    ASSERT_TRUE(createZipFromFolder(zip, ws.file(QStringLiteral("old")), true).ok);
    // A one-frame animation is zipped, then extracted into the frames folder the page reads.
    ASSERT_TRUE(extractArchive(zip, frames).ok);
    const QByteArray oldZip = readFile(zip);
    openImagePage(3);
    window->LoadAndStartAnimation();
    ASSERT_EQ(animation()->parts().size(), 1);
    EXPECT_TRUE(animation()->isRunning());
    EXPECT_EQ(child<QPushButton>(*window, QStringLiteral("imageBtn"))->text(), QStringLiteral("Open"));

    // Not an archive: refused, the system's animation and the frames stay.
    ASSERT_TRUE(writeFile(desk(QStringLiteral("broken.zip")), "PK\x03\x04 broken"));
    {
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("broken.zip")))});
        clickImageButton();
        // Two boxes are expected: the file dialog, then the extraction error.
        ASSERT_EQ(boxes(answerer).size(), 2);
        EXPECT_TRUE(boxes(answerer).at(1).startsWith(QStringLiteral("Error: Unable to extract the animation file")));
    }
    EXPECT_EQ(readFile(zip), oldZip);
    EXPECT_TRUE(QFileInfo::exists(frames + QStringLiteral("/desc.txt")));
    // No ".new" folder is left next to the frames, and the loaded part is still the old one.
    EXPECT_FALSE(QFileInfo::exists(frames + QStringLiteral(".new")));
    EXPECT_EQ(animation()->parts().at(0).folder, QStringLiteral("p"));
    EXPECT_TRUE(animation()->isRunning());

    // A new animation: in place of the old archive, played, its folder gone.
    writeAnimation(ws.file(QStringLiteral("new")), "1 1 20\np 1 0 intro\np 0 0 loop\n",
                   {{QStringLiteral("intro"), {QStringLiteral("0.png")}},
                    {QStringLiteral("loop"), {QStringLiteral("0.png"), QStringLiteral("1.png")}}});
    // A two-part animation at 20 fps: intro played once, then loop.
    ASSERT_TRUE(createZipFromFolder(desk(QStringLiteral("new.zip")), ws.file(QStringLiteral("new")), true).ok);
    {
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("new.zip")))});
        clickImageButton();
        EXPECT_EQ(boxes(answerer).size(), 1);
    }
    // The chosen archive replaces the system's archive byte for byte, and the extracted frames
    // folder is removed.
    EXPECT_EQ(readFile(zip), readFile(desk(QStringLiteral("new.zip"))));
    EXPECT_FALSE(QFileInfo::exists(frames));
    EXPECT_FALSE(QFileInfo::exists(frames + QStringLiteral(".new")));
    // No copy or staging file is left beside the archive in system/media.
    EXPECT_EQ(QDir(kLevel2 + QStringLiteral("system/media")).entryList(QDir::Files), QStringList{"bootanimation.zip"});
    ASSERT_EQ(animation()->parts().size(), 2);
    EXPECT_TRUE(animation()->isRunning());
    // 1000 ms / 20 fps = 50.
    EXPECT_EQ(animation()->interval(), 50);

    // Leaving the page stops it; coming back starts it from the first frame.
    imageConfig()->setCurrentIndex(0);
    EXPECT_FALSE(animation()->isRunning());
    EXPECT_EQ(child<QPushButton>(*window, QStringLiteral("imageBtn"))->text(), QStringLiteral("Set"));
    imageConfig()->setCurrentIndex(3);
    EXPECT_TRUE(animation()->isRunning());
    // The first tick after coming back shows intro's first frame, not the frame where playback had
    // stopped.
    animation()->updateAnimation();
    EXPECT_EQ(animation()->shownFrame(), QStringLiteral("intro/0.png"));
}

namespace {

class WallpaperDialog : public ImagesPage
{
protected:
    void SetUp() override
    {
        ImagesPage::SetUp();
        // The framework's default wallpaper for sw720 is 1280 by 720, like the display.
        ASSERT_TRUE(savePicture(apk + QStringLiteral("framework-res/res/drawable-sw720dp-nodpi/default_wallpaper.jpg"),
                                1280, 720, qRgb(10, 10, 10), "JPG"));
        // big.jpg matches the display size, so adding it asks no question.
        ASSERT_TRUE(savePicture(desk(QStringLiteral("big.jpg")), 1280, 720, qRgb(0, 90, 200), "JPG"));
    }
    // arrays.xml and the system wallpapers of one smallest width ("" for the default).
    void writeLocation(const QString &sw, const QStringList &system)
    {
        // An empty width selects the plain values and drawable-nodpi folders; "720" selects
        // values-sw720dp and drawable-sw720dp-nodpi.
        const QString values = sw.isEmpty() ? QStringLiteral("values") : QStringLiteral("values-sw%1dp").arg(sw);
        const QString drawable =
            sw.isEmpty() ? QStringLiteral("drawable-nodpi") : QStringLiteral("drawable-sw%1dp-nodpi").arg(sw);
        ASSERT_TRUE(writeFile(apk + QStringLiteral("Launcher2/res/%1/arrays.xml").arg(values), arraysXml(system)));
        // Each system wallpaper is 320 by 180, with red set to 50 times its place in the list and
        // green and blue at 100. The first one's 50 and 100 are what the view checks below expect.
        int n = 0;
        for (const QString &name : system)
            ASSERT_TRUE(savePicture(apk + QStringLiteral("Launcher2/res/%1/%2.jpg").arg(drawable, name), 320, 180,
                                    qRgb(++n * 50, 100, 100), "JPG"));
    }
    QStringList listed(EditWallpaperDialog &dialog)
    {
        auto *list = child<QListWidget>(dialog, QStringLiteral("listWidget_BKGround"));
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    void select(EditWallpaperDialog &dialog, const QString &name)
    {
        auto *list = child<QListWidget>(dialog, QStringLiteral("listWidget_BKGround"));
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        // Exactly one item must carry the name, otherwise the test stops here.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list->setCurrentItem(found.first());
    }
    const QString apk = QStringLiteral("tmp/level2/apk/");
};

} // namespace

TEST_F(WallpaperDialog, LocationFollowsTheSmallestWidthsThatHaveAList)
{
    // "Android_SWDP" is 720,600 as shipped; the display is 1280 by 720.
    struct Case
    {
        const char *name;
        QStringList present;
        int index;
        QString folder;
    };
    // The index is a position in the list 720, 600, then the default folder: 0, 1 or 2. It is
    // taken from the first of these, in that order, that has an arrays.xml.
    const QList<Case> cases = {
        {"sw720 present", {"720", "600", ""}, 0, "Launcher2/res/drawable-sw720dp-nodpi/"},
        {"only sw600", {"600", ""}, 1, "Launcher2/res/drawable-sw600dp-nodpi/"},
        {"neither", {""}, 2, "Launcher2/res/drawable-nodpi/"},
    };
    ModalAnswerer answerer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Launcher2 is removed before each case, so only that case's locations exist.
        QDir(apk + QStringLiteral("Launcher2")).removeRecursively();
        for (const QString &sw : c.present)
            writeLocation(sw, {QStringLiteral("wallpaper_") + (sw.isEmpty() ? QStringLiteral("default") : sw)});
        EditWallpaperDialog dialog;
        int index = -1;
        ASSERT_TRUE(dialog.GetSWDPIndexFromResolution(index));
        EXPECT_EQ(index, c.index);
        // There are three locations in all, one per listed width plus the default.
        ASSERT_EQ(dialog.wallpaperLocations().size(), 3);
        EXPECT_EQ(dialog.wallpaperLocations().at(index).folder, c.folder);
        QStringList system, user;
        dialog.GetSysAndUserBackground(system, user);
        ASSERT_EQ(system.size(), 1);
        // Each location holds one wallpaper, whose path must lie in the expected folder.
        EXPECT_TRUE(system.first().startsWith(EditWallpaperDialog::apkFolder() + c.folder));
    }
    EXPECT_EQ(boxes(answerer), QStringList());
    // From 6.0 every width shares one folder and list (a 1920 by 1080 display).
    ASSERT_TRUE(writeFile(kLevel2 + QStringLiteral("system/build.prop"),
                          "ro.build.version.release=6.0.1\nro.platform.has.qbxuimode=true\n"));
    EditWallpaperDialog dialog;
    int index = -1;
    // After the 6.0.1 build.prop, the index is 0. The locations checked point at drawable-nodpi-v4
    // and at values/arrays.xml.
    ASSERT_TRUE(dialog.GetSWDPIndexFromResolution(index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(dialog.wallpaperLocations().at(0).folder, QStringLiteral("Launcher2/res/drawable-nodpi-v4/"));
    EXPECT_EQ(dialog.wallpaperLocations().at(1).arraysXml, QStringLiteral("Launcher2/res/values/arrays.xml"));
}

TEST_F(WallpaperDialog, AddDeleteAndSetDefault)
{
    writeLocation(QStringLiteral("720"), {QStringLiteral("wallpaper_01"), QStringLiteral("wallpaper_02")});
    const QString folder = apk + QStringLiteral("Launcher2/res/drawable-sw720dp-nodpi/");
    const QString arrays = apk + QStringLiteral("Launcher2/res/values-sw720dp/arrays.xml");
    const QString defaultFile = apk + QStringLiteral("framework-res/res/drawable-sw720dp-nodpi/default_wallpaper.jpg");
    // wallpaper_02 is the default as shipped.
    ASSERT_TRUE(QFile::remove(defaultFile));
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("wallpaper_02.jpg"), defaultFile));

    EditWallpaperDialog dialog;
    dialog.refreshWallpaperList();
    EXPECT_EQ(listed(dialog), (QStringList{"System wallpaper 1", "System wallpaper 2"}));
    auto *defaultName = child<QLineEdit>(dialog, QStringLiteral("lineEdit_DefWallpaper"));
    EXPECT_EQ(defaultName->text(), QStringLiteral("System wallpaper 2"));

    // The same picture twice: numbers 1 and 2, each with its thumbnail and item.
    for (int i = 0; i < 2; ++i) {
        // Adding the same file twice gives two copies numbered 1 and 2. Only the file dialog is
        // shown each time.
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("big.jpg")))});
        child<QPushButton>(dialog, QStringLiteral("pushButton_Add"))->click();
        EXPECT_EQ(boxes(answerer).size(), 1);
    }
    for (const char *name : {"orvwallpaper_cus_1", "orvwallpaper_cus_2"}) {
        EXPECT_EQ(readFile(folder + QLatin1String(name) + QStringLiteral(".jpg")), readFile(desk(QStringLiteral("big.jpg"))));
        // Each added picture also gets a "_small" thumbnail of 213 by 189.
        EXPECT_EQ(QImage(folder + QLatin1String(name) + QStringLiteral("_small.jpg")).size(), QSize(213, 189)) << name;
    }
    // New names are appended to the wallpapers array after the system ones.
    EXPECT_EQ(wallpaperItems(arrays),
              (QStringList{"wallpaper_01", "wallpaper_02", "orvwallpaper_cus_1", "orvwallpaper_cus_2"}));
    EXPECT_EQ(listed(dialog),
              (QStringList{"System wallpaper 1", "System wallpaper 2", "User wallpaper 1", "User wallpaper 2"}));
    // The first user item, at index 2, carries a thumbnail icon.
    EXPECT_FALSE(child<QListWidget>(dialog, QStringLiteral("listWidget_BKGround"))->item(2)->icon().isNull());

    // A smaller picture asks first; No adds nothing.
    ASSERT_TRUE(savePicture(desk(QStringLiteral("small.jpg")), 640, 360, qRgb(1, 1, 1), "JPG"));
    {
        // A 640 by 360 picture is smaller than the 1280 by 720 display, so a warning follows the
        // file dialog as the second box.
        ModalAnswerer answerer({chooseFile(desk(QStringLiteral("small.jpg"))), answer(QMessageBox::No)});
        child<QPushButton>(dialog, QStringLiteral("pushButton_Add"))->click();
        EXPECT_EQ(boxes(answerer).value(1),
                  QStringLiteral("Warning: The selected image resolution (640*360) is lower than the device screen "
                                 "resolution (1280*720). The device background will look poor. "
                                 "Do you want to continue?"));
    }
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("orvwallpaper_cus_3.jpg")));

    // Deleting a system wallpaper forgets it but keeps its file; a user one goes with its thumbnail.
    select(dialog, QStringLiteral("System wallpaper 1"));
    // Deleting a system wallpaper removes its name from the array but keeps its file.
    child<QPushButton>(dialog, QStringLiteral("pushButton_Delete"))->click();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("wallpaper_01.jpg")));
    select(dialog, QStringLiteral("User wallpaper 1"));
    // Deleting a user wallpaper removes its picture and its thumbnail. The list then renumbers:
    // "System wallpaper 1" is now wallpaper_02, and "User wallpaper 1" is orvwallpaper_cus_2.
    child<QPushButton>(dialog, QStringLiteral("pushButton_Delete"))->click();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("orvwallpaper_cus_1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("orvwallpaper_cus_1_small.jpg")));
    EXPECT_EQ(wallpaperItems(arrays), (QStringList{"wallpaper_02", "orvwallpaper_cus_2"}));
    // The unrelated array survives every rewrite.
    EXPECT_TRUE(readFile(arrays).contains("<item>keep</item>"));
    EXPECT_EQ(listed(dialog), (QStringList{"System wallpaper 1", "User wallpaper 1"}));

    // Nothing selected.
    child<QListWidget>(dialog, QStringLiteral("listWidget_BKGround"))->clearSelection();
    {
        ModalAnswerer answerer;
        // With no selection, Set default only shows an information box.
        child<QPushButton>(dialog, QStringLiteral("pushButton_SetDefaultWallpaper"))->click();
        EXPECT_EQ(boxes(answerer), QStringList{"Information: Please select a wallpaper."});
    }

    // Set default: the framework's file is overwritten and the signal fires.
    int changed = 0;
    QObject::connect(&dialog, &EditWallpaperDialog::ChangeDefWallpaper, [&] { ++changed; });
    select(dialog, QStringLiteral("User wallpaper 1"));
    // The renumbered "User wallpaper 1" is orvwallpaper_cus_2. Its bytes become the framework
    // default, the signal fires once and the default name follows.
    child<QPushButton>(dialog, QStringLiteral("pushButton_SetDefaultWallpaper"))->click();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(readFile(defaultFile), readFile(folder + QStringLiteral("orvwallpaper_cus_2.jpg")));
    EXPECT_EQ(defaultName->text(), QStringLiteral("User wallpaper 1"));
}

TEST_F(WallpaperDialog, AListWithoutWallpapersGainsTheArrayInsideResources)
{
    // This arrays.xml holds only the "other" array, and there are no wallpaper pictures.
    writeLocation(QString(), {});
    const QString arrays = apk + QStringLiteral("Launcher2/res/values/arrays.xml");
    // The missing wallpapers array is created directly under resources.
    ASSERT_TRUE(addWallpaperItem(arrays, QStringLiteral("orvwallpaper_cus_1")));
    QString parent;
    EXPECT_EQ(wallpaperItems(arrays, &parent), QStringList{"orvwallpaper_cus_1"});
    EXPECT_EQ(parent, QStringLiteral("resources"));
    const QByteArray once = readFile(arrays);
    // A name already listed returns true and leaves the file byte for byte as it was.
    ASSERT_TRUE(addWallpaperItem(arrays, QStringLiteral("orvwallpaper_cus_1"))); // listed already: no write
    EXPECT_EQ(readFile(arrays), once);
    ASSERT_TRUE(writeFile(arrays, "<resources"));
    // A file that is not well-formed XML makes the add fail, and the file stays unchanged.
    EXPECT_FALSE(addWallpaperItem(arrays, QStringLiteral("orvwallpaper_cus_2")));
    EXPECT_EQ(readFile(arrays), QByteArray("<resources"));
}

TEST_F(WallpaperDialog, SettingTheDefaultThroughThePageRefreshesTheWallpaperView)
{
    writeLocation(QStringLiteral("720"), {QStringLiteral("wallpaper_01")});
    openImagePage(0);
    // Loading the default path makes bgView show the dark 1280 by 720 default before the change.
    ASSERT_TRUE(window->LoadDefaultWallpaperPath());
    QLabel *bg = view("bgView");
    const QImage before = bg->pixmap().toImage();
    ASSERT_FALSE(before.isNull());
    // The page opens the wallpaper dialog modally. The handler makes wallpaper_01 the default and
    // accepts.
    ModalAnswerer answerer({[&](QWidget *w) {
        auto *dialog = qobject_cast<EditWallpaperDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        select(*dialog, QStringLiteral("System wallpaper 1"));
        child<QPushButton>(*dialog, QStringLiteral("pushButton_SetDefaultWallpaper"))->click();
        dialog->accept();
    }});
    clickImageButton();
    // The wallpaper dialog is the only modal shown.
    ASSERT_EQ(boxes(answerer).size(), 1);
    const QImage after = bg->pixmap().toImage();
    EXPECT_NE(after, before);
    // The view shows the picture that is now the default: its colour.
    const QColor centre = after.pixelColor(after.width() / 2, after.height() / 2);
    // wallpaper_01 was written with red 50 and green 100, and the tolerance of 12 allows for JPEG
    // loss.
    EXPECT_NEAR(centre.red(), 50, 12);
    EXPECT_NEAR(centre.green(), 100, 12);
}

// "Set default" writes the chosen wallpaper in the format the default's
// file name says: a JPEG into "default_wallpaper.png" (6.0 and later) comes
// out as PNG, into a .jpg name as its own bytes; a file that is no picture
// leaves the default as it was.
TEST_F(WallpaperDialog, TheDefaultIsWrittenInTheFormatItsNameSays)
{
    writeLocation(QStringLiteral("720"), {QStringLiteral("wallpaper_01")});
    const QString wallpaper = apk + QStringLiteral("Launcher2/res/drawable-sw720dp-nodpi/wallpaper_01.jpg");
    const QString png = apk + QStringLiteral("framework-res/res/drawable-sw720dp-nodpi-v13/default_wallpaper.png");
    // A 64 by 36 PNG default sits in the v13 folder, to be overwritten.
    ASSERT_TRUE(savePicture(png, 64, 36, qRgb(10, 10, 10), "PNG"));
    QString why;
    // why receives a reason that is printed if the write fails.
    ASSERT_TRUE(writeImageAs(wallpaper, png, &why)) << why.toStdString();
    const QByteArray bytes = readFile(png);
    // The first eight bytes are the PNG signature, so the JPEG was re-encoded rather than copied.
    EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n")) << "PNG signature";
    const QImage written = QImage::fromData(bytes, "PNG");
    ASSERT_FALSE(written.isNull());
    // The written picture has the source's 320 by 180 size, not the old default's 64 by 36.
    EXPECT_EQ(written.size(), QSize(320, 180));
    EXPECT_NEAR(written.pixelColor(160, 90).red(), 50, 12);

    const QString jpg = apk + QStringLiteral("framework-res/res/drawable-sw720dp-nodpi/default_wallpaper.jpg");
    ASSERT_TRUE(writeImageAs(wallpaper, jpg, &why)) << why.toStdString();
    // A .jpg target receives the source JPEG's bytes unchanged.
    EXPECT_EQ(readFile(jpg), readFile(wallpaper));

    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("broken.jpg")), "not a picture"));
    // A source that does not decode makes the write fail, and the PNG default keeps its bytes.
    EXPECT_FALSE(writeImageAs(ws.file(QStringLiteral("broken.jpg")), png, &why));
    EXPECT_EQ(readFile(png), bytes);
}
