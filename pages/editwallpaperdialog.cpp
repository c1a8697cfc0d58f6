/*
 * Edits the launcher's wallpaper list inside the unpacked apk tree under ./tmp/level2/apk/. The
 * names sit in a "wallpapers" string-array of an arrays.xml, and the pictures sit as files in a
 * drawable folder beside it. wallpaperLocations pairs each configured smallest width with a
 * drawable folder and an arrays.xml, and adds a plain nodpi fallback. GetSWDPIndexFromResolution
 * picks one pair from the device's screen size, and Add, Delete and refreshWallpaperList all go
 * through that pick, so they work on the same pair. Add copies the picture and a thumbnail, then
 * names it in the list, and undoes the copy if either step fails. Set default writes the chosen
 * picture over the default wallpaper file, re-encoding it when the formats differ.
 */
#include "editwallpaperdialog.h"

#include "android/androidutil.h"
#include "android/apkresources.h"
#include "android/buildprop.h"
#include "core/configitem.h"
#include "core/runlog.h"
#include "messageboxes.h"
#include "imageformats/atomicoutput.h"
#include "pipeline/worktree.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The name attribute that marks the wallpaper list among the string-arrays of a resources file.
const QString kWallpapers = QStringLiteral("wallpapers");

// The "wallpapers" string-array: the first one in the first top-level
// resources element that has one.
QDomElement wallpaperArray(const QDomDocument &doc)
{
    // Only top-level resources elements are searched, in document order; the first matching array
    // wins, and a null element comes back when none matches.
    for (QDomElement resources = doc.firstChildElement(QStringLiteral("resources")); !resources.isNull();
         resources = resources.nextSiblingElement(QStringLiteral("resources"))) {
        for (QDomElement array = resources.firstChildElement(QStringLiteral("string-array")); !array.isNull();
             array = array.nextSiblingElement(QStringLiteral("string-array")))
            if (array.attribute(QStringLiteral("name")) == kWallpapers)
                return array;
    }
    return {};
}

bool parse(const QString &path, QDomDocument &doc)
{
    QByteArray bytes;
    // False when the file cannot be read or is not well-formed XML; doc is then not to be used.
    return readWholeFile(path, bytes) && bool(doc.setContent(bytes));
}

bool save(const QString &path, const QDomDocument &doc)
{
    // The whole file is regenerated from the tree with four-space indentation.
    return writeFileAtomically(path, doc.toByteArray(4));
}

// The folder as named, or, when only that one exists, its name with the
// version suffix newer packaging tools give nodpi folders on decoding
// ("drawable-nodpi-v4", "drawable-sw600dp-nodpi-v13").
QString decodedFolder(const QString &apkRoot, const QString &folder)
{
    // If "Launcher2/res/drawable-nodpi/" is missing but "Launcher2/res/drawable-nodpi-v4/" exists,
    // the -v4 name comes back; when no form exists, the name is returned unchanged, so later
    // writes go to the plain name.
    if (QFileInfo(apkRoot + folder).isDir())
        return folder;
    const QString bare = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    for (const char *suffix : {"-v4", "-v13"}) {
        const QString candidate = bare + QLatin1String(suffix) + QLatin1Char('/');
        if (QFileInfo(apkRoot + candidate).isDir())
            return candidate;
    }
    return folder;
}

bool sameContent(const QString &path, const QByteArray &reference)
{
    QFile file(path);
    // A file of a different size is rejected before any bytes are read.
    if (!file.open(QIODevice::ReadOnly) || file.size() != reference.size())
        return false;
    return file.readAll() == reference;
}

} // namespace

bool addWallpaperItem(const QString &arraysXml, const QString &name)
{
    QDomDocument doc;
    if (!parse(arraysXml, doc))
        return false;
    QDomElement array = wallpaperArray(doc);
    if (array.isNull()) {
        // No list yet: it is made in the resources element, where the
        // launcher looks for it.
        QDomElement resources = doc.firstChildElement(QStringLiteral("resources"));
        // A file with no resources element gets no list, and the add fails.
        if (resources.isNull())
            return false;
        array = doc.createElement(QStringLiteral("string-array"));
        array.setAttribute(QStringLiteral("name"), kWallpapers);
        resources.appendChild(array);
    }
    // A name already listed returns true without rewriting the file.
    for (QDomElement item = array.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
        if (item.text() == name)
            return true;
    QDomElement item = doc.createElement(QStringLiteral("item"));
    item.appendChild(doc.createTextNode(name));
    array.appendChild(item);
    return save(arraysXml, doc);
}

// Only the first matching item is removed; no list or no such name counts as success and leaves
// the file untouched.
bool removeWallpaperItem(const QString &arraysXml, const QString &name)
{
    QDomDocument doc;
    if (!parse(arraysXml, doc))
        return false;
    QDomElement array = wallpaperArray(doc);
    for (QDomElement item = array.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        if (item.text() == name) {
            array.removeChild(item);
            return save(arraysXml, doc);
        }
    }
    return true;
}

// It has no parent and is modal to the whole application; the list starts empty until
// refreshWallpaperList fills it.
EditWallpaperDialog::EditWallpaperDialog()
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("EditWallpaperDialog"));
    setWindowTitle(QStringLiteral("EditWallpaperDialog"));
    setModal(true);
    resize(700, 480);

    listWidget_BKGround = new QListWidget(this);
    listWidget_BKGround->setObjectName(QStringLiteral("listWidget_BKGround"));
    listWidget_BKGround->setViewMode(QListView::IconMode);
    listWidget_BKGround->setIconSize(QSize(120, 86));
    listWidget_BKGround->setMovement(QListView::Static);
    listWidget_BKGround->setSpacing(10);
    listWidget_BKGround->setResizeMode(QListView::Adjust);
    listWidget_BKGround->setWordWrap(true);

    pushButton_Add = new QPushButton(tr("Add"), this);
    pushButton_Add->setObjectName(QStringLiteral("pushButton_Add"));
    pushButton_Delete = new QPushButton(tr("Delete"), this);
    pushButton_Delete->setObjectName(QStringLiteral("pushButton_Delete"));
    pushButton_SetDefaultWallpaper = new QPushButton(tr("Set default wallpaper"), this);
    pushButton_SetDefaultWallpaper->setObjectName(QStringLiteral("pushButton_SetDefaultWallpaper"));
    label = new QLabel(tr("Default wallpaper:"), this);
    label->setObjectName(QStringLiteral("label"));
    lineEdit_DefWallpaper = new QLineEdit(this);
    lineEdit_DefWallpaper->setObjectName(QStringLiteral("lineEdit_DefWallpaper"));
    lineEdit_DefWallpaper->setReadOnly(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(label);
    buttons->addWidget(lineEdit_DefWallpaper, 1);
    buttons->addStretch();
    buttons->addWidget(pushButton_Add);
    buttons->addWidget(pushButton_Delete);
    buttons->addWidget(pushButton_SetDefaultWallpaper);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(listWidget_BKGround, 1);
    layout->addLayout(buttons);

    connect(pushButton_Add, &QPushButton::clicked, this, &EditWallpaperDialog::handleBtn_AddWallpaper);
    connect(pushButton_Delete, &QPushButton::clicked, this, &EditWallpaperDialog::handleBtn_DeleteWallpaper);
    connect(pushButton_SetDefaultWallpaper, &QPushButton::clicked, this,
            &EditWallpaperDialog::handleBtn_SetDefaultWallpaper);
}

QString EditWallpaperDialog::apkFolder()
{
    // The path is relative to the process's working directory, and its trailing slash lets every
    // location below be appended to it directly.
    return QStringLiteral("./tmp/level2/apk/");
}

bool EditWallpaperDialog::getScreenResolution()
{
    if (!getDisplaySize(screenWidth, screenHeight)) {
        errorBox(this, tr("Error"), tr("Unable to get screen resolution."));
        return false;
    }
    return true;
}

void EditWallpaperDialog::readSmallestWidths()
{
    smallestWidths.clear();
    const QString item = getConfigItem(QStringLiteral("Android_SWDP"));
    // An empty or blank Android_SWDP gives the single width 0; "600, 720" gives 600 then 720, and
    // a part that is not a number counts as 0.
    if (item.trimmed().isEmpty()) {
        smallestWidths << 0;
        return;
    }
    for (const QString &part : item.split(QLatin1Char(',')))
        smallestWidths << part.trimmed().toInt(); // 0 when not a number
}

const QList<EditWallpaperDialog::Location> &EditWallpaperDialog::wallpaperLocations()
{
    // The list is built once and cached, so widths read later do not change it; this is why
    // GetSWDPIndexFromResolution bounds its loop by both lists.
    if (locationsBuilt)
        return locations;
    if (smallestWidths.isEmpty())
        readSmallestWidths();
    const bool marshmallow = systemVersionFromBuildProp().atLeast(SystemVersion(6, 0, 0));
    const QString root = apkFolder();
    for (int value : std::as_const(smallestWidths)) {
        // From system version 6.0, every width maps to the same drawable-nodpi-v4 folder and
        // values/arrays.xml. Before that, width 600 maps to drawable-sw600dp-nodpi/ (or its -v4 or
        // -v13 form) with values-sw600dp/arrays.xml.
        if (marshmallow)
            locations.append({QStringLiteral("Launcher2/res/drawable-nodpi-v4/"),
                              QStringLiteral("Launcher2/res/values/arrays.xml")});
        else
            locations.append({decodedFolder(root, QStringLiteral("Launcher2/res/drawable-sw%1dp-nodpi/").arg(value)),
                              QStringLiteral("Launcher2/res/values-sw%1dp/arrays.xml").arg(value)});
    }
    // The last location is always the plain nodpi folder with values/arrays.xml, the fallback when
    // no width matches.
    locations.append({decodedFolder(root, QStringLiteral("Launcher2/res/drawable-nodpi/")),
                      QStringLiteral("Launcher2/res/values/arrays.xml")});
    locationsBuilt = true;
    return locations;
}

bool EditWallpaperDialog::GetSWDPIndexFromResolution(int &index)
{
    if (!getScreenResolution())
        return false;
    readSmallestWidths();
    const QList<Location> &list = wallpaperLocations();
    // The first location in configured order whose width fits the screen's smaller side and whose
    // arrays.xml exists wins, not the largest that fits. On an 800 by 1280 screen with widths 720,
    // 600, it is index 0 if that file exists; with width 900 alone, it falls to the last location.
    const int smaller = std::min(screenWidth, screenHeight);
    index = int(list.size()) - 1;
    for (int i = 0; i < smallestWidths.size() && i < list.size() - 1; ++i) {
        if (smaller >= smallestWidths.at(i) && QFileInfo::exists(apkFolder() + list.at(i).arraysXml)) {
            index = i;
            break;
        }
    }
    return true;
}

void EditWallpaperDialog::GetSysAndUserBackground(QStringList &systemPaths, QStringList &userPaths)
{
    systemPaths.clear();
    userPaths.clear();
    int index = 0;
    // Both lists were cleared above and stay empty when the screen size cannot be read.
    if (!GetSWDPIndexFromResolution(index)) {
        logError(QStringLiteral("GetSWDPIndexFromResolution() return failure in GetSysAndUserBackground()."));
        return;
    }
    const Location &where = wallpaperLocations().at(index);
    const QString arraysXml = apkFolder() + where.arraysXml;
    if (!QFileInfo::exists(arraysXml)) {
        errorBox(this, tr("Error"), tr("Cann't find background configuration file!"));
        return;
    }
    QDomDocument doc;
    if (!parse(arraysXml, doc))
        return;
    const QDomElement array = wallpaperArray(doc);
    for (QDomElement item = array.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        const QString text = item.text();
        // Every path gets ".jpg" whatever the picture's real suffix; names starting with
        // kUserPrefix are the user's, the rest the system's.
        const QString path = apkFolder() + where.folder + text + QStringLiteral(".jpg");
        (text.startsWith(QLatin1String(kUserPrefix)) ? userPaths : systemPaths) << path;
    }
}

void EditWallpaperDialog::refreshWallpaperList()
{
    QStringList systemPaths;
    QStringList userPaths;
    GetSysAndUserBackground(systemPaths, userPaths);
    listWidget_BKGround->clear();
    lineEdit_DefWallpaper->clear();
    const QString defaultPath = getDefaultWallpaperPath();
    // With no default wallpaper path, the list stays cleared and nothing is shown.
    if (defaultPath.isEmpty())
        return;
    QByteArray defaultBytes;
    readWholeFile(defaultPath, defaultBytes);
    QString defaultName;
    auto add = [&](const QString &name, const QString &path) {
        const QImage image(path);
        auto *item = new QListWidgetItem(listWidget_BKGround);
        item->setIcon(QIcon(QPixmap::fromImage(image.scaled(120, 86, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
        item->setText(name);
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setData(Qt::UserRole, path);
        // The default is the first listed picture whose bytes equal the default file's; an
        // unreadable or empty default file matches none.
        if (defaultName.isEmpty() && !defaultBytes.isEmpty() && sameContent(path, defaultBytes))
            defaultName = name;
    };
    for (int i = 0; i < systemPaths.size(); ++i) {
        // Each missing system picture gets its own error box and is skipped, yet keeps its number,
        // so numbers follow positions in the list; user pictures are added without this check.
        if (!QFileInfo::exists(systemPaths.at(i))) {
            errorBox(this, tr("Error"), tr("The wallpaper %1 doesn't exist!").arg(systemPaths.at(i)));
            continue;
        }
        add(tr("System wallpaper %1").arg(i + 1), systemPaths.at(i));
    }
    for (int i = 0; i < userPaths.size(); ++i)
        add(tr("User wallpaper %1").arg(i + 1), userPaths.at(i));
    lineEdit_DefWallpaper->setText(defaultName);
}

void EditWallpaperDialog::handleBtn_AddWallpaper()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, tr("Open jpg file"), QStringLiteral("./"), tr("jpg Files (*.jpg)"));
    if (chosen.isEmpty())
        return;
    const QImage image(chosen);
    if (image.isNull()) {
        errorBox(this, tr("Error"), tr("Cannot load %1.").arg(chosen));
        return;
    }
    if (!getScreenResolution())
        return;
    // Each side is checked on its own: a 1920 by 1000 picture on a 1920 by 1080 screen still asks.
    if (image.width() < screenWidth || image.height() < screenHeight) {
        const QMessageBox::StandardButton answer =
            warningBox(this, tr("Warning"),
                       tr("The selected image resolution(%1*%2) is lower than device screen resolution(%3*%4). It will "
                          "result in poor quality display of device backgroud. Do you want to continue?")
                           .arg(image.width())
                           .arg(image.height())
                           .arg(screenWidth)
                           .arg(screenHeight),
                       QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    int index = 0;
    if (!GetSWDPIndexFromResolution(index))
        return;
    const Location &where = wallpaperLocations().at(index);
    const QString folder = apkFolder() + where.folder;
    // The launcher names its files in lower case; so does the list.
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    QString name;
    // The lowest free number up to kMaxUserWallpapers is taken: with number 1 present and 2 free,
    // the new picture takes 2, so a number freed by Delete is reused first.
    for (int n = 1; n <= kMaxUserWallpapers; ++n) {
        const QString candidate = QLatin1String(kUserPrefix) + QString::number(n);
        if (!QFileInfo::exists(folder + candidate + QLatin1Char('.') + suffix)) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty()) {
        errorBox(this, tr("Error"), tr("The number of customize wallpaper cann't be larger than %1!").arg(kMaxUserWallpapers));
        return;
    }
    const QString target = folder + name + QLatin1Char('.') + suffix;
    const QString thumbnail = folder + name + QStringLiteral("_small.") + suffix;
    // The drawable folder is created when missing, as decodedFolder may return a name that does
    // not exist.
    QDir().mkpath(folder);
    QString why;
    if (!replaceFileWithCopy(chosen, target, &why)) {
        errorBox(this, tr("Error"), tr("Unable to copy %1 to %2: %3").arg(chosen, target, why));
        return;
    }
    // An old thumbnail of the same name is removed first, so a failed save leaves no thumbnail
    // rather than a stale one.
    QFile::remove(thumbnail);
    // The thumbnail is stretched to 213 by 189 with the aspect ratio ignored, and named with
    // "_small" before the suffix.
    const bool thumbnailSaved = image.scaled(213, 189, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(thumbnail);
    // A wallpaper the list does not name would never be offered: undo the
    // copy rather than leave it half added.
    if (!thumbnailSaved || !addWallpaperItem(apkFolder() + where.arraysXml, name)) {
        QFile::remove(target);
        QFile::remove(thumbnail);
        errorBox(this, tr("Error"), tr("Unable to add the wallpaper %1 to %2!").arg(name, apkFolder() + where.arraysXml));
        refreshWallpaperList();
        return;
    }
    refreshWallpaperList();
}

void EditWallpaperDialog::handleBtn_DeleteWallpaper()
{
    QListWidgetItem *item = listWidget_BKGround->currentItem();
    // A current item that is not selected does not count, so Delete acts only on a visible
    // selection.
    if (!item || !item->isSelected()) {
        infoBox(this, tr("Information"), tr("Please select a wallpaper"));
        return;
    }
    const QString path = item->data(Qt::UserRole).toString();
    int index = 0;
    // The location is picked before anything is removed, so a failed screen read stops Delete with
    // every file in place.
    if (!GetSWDPIndexFromResolution(index))
        return;
    if (!QFileInfo::exists(path)) {
        errorBox(this, tr("Error"), tr("The wallpaper %1 doesn't exist!").arg(path));
        return;
    }
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    // System wallpaper files stay: only the list forgets them.
    if (base.startsWith(QLatin1String(kUserPrefix))) {
        // The thumbnail is looked up as .jpg whatever the picture's own suffix.
        QFile::remove(info.path() + QLatin1Char('/') + base + QStringLiteral("_small.jpg"));
        QFile::remove(path);
    }
    const QString arraysXml = apkFolder() + wallpaperLocations().at(index).arraysXml;
    // The list item is matched by base name, in the arrays.xml of the location picked just now.
    if (!removeWallpaperItem(arraysXml, base))
        errorBox(this, tr("Error"), tr("Unable to remove the wallpaper %1 from %2!").arg(base, arraysXml));
    refreshWallpaperList();
}

namespace {

// The image format a file name says ("png", "jpeg", ...), from its suffix.
QByteArray formatOfName(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    // "Photo.JPG" gives "jpeg", "a.png" gives "png", and a name without a suffix gives an empty
    // format.
    return suffix == "jpg" ? QByteArray("jpeg") : suffix;
}

} // namespace

bool writeImageAs(const QString &source, const QString &destination, QString *error)
{
    const QByteArray wanted = formatOfName(destination);
    // The source's format comes from its content, not its name, so a PNG named .jpg is still
    // re-encoded for a .jpg destination.
    const QByteArray have = QImageReader::imageFormat(source);
    // The same format (or a name that says none): the bytes as they are.
    if (wanted.isEmpty() || have == wanted)
        return replaceFileWithCopy(source, destination, error);
    // Otherwise the picture is decoded, encoded in memory in the destination's format, and then
    // written in one step; error gets a message on every failure path.
    const QImage image(source);
    if (image.isNull()) {
        *error = QCoreApplication::translate("EditWallpaperDialog", "cannot read %1 as a picture").arg(source);
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, wanted.constData())) {
        *error = QCoreApplication::translate("EditWallpaperDialog", "cannot write a %1 picture").arg(QString::fromLatin1(wanted));
        return false;
    }
    std::string message;
    if (!writeFileAtomically(QFile::encodeName(destination).toStdString(),
                             std::string_view(bytes.constData(), size_t(bytes.size())), message)) {
        *error = QString::fromLocal8Bit(message.c_str());
        return false;
    }
    return true;
}

void EditWallpaperDialog::handleBtn_SetDefaultWallpaper()
{
    QListWidgetItem *item = listWidget_BKGround->currentItem();
    if (!item || !item->isSelected()) {
        infoBox(this, tr("Information"), tr("Please select a wallpaper."));
        return;
    }
    const QString defaultPath = getDefaultWallpaperPath();
    if (defaultPath.isEmpty()) {
        errorBox(this, tr("Error"), tr("Unable to find the default wallpaper!"));
        return;
    }
    // Copied beside the default and renamed over it: a failed copy keeps it.
    const QString chosen = item->data(Qt::UserRole).toString();
    QString why;
    if (!writeImageAs(chosen, defaultPath, &why)) {
        errorBox(this, tr("Error"), tr("Unable to copy %1 to %2: %3").arg(chosen, defaultPath, why));
        return;
    }
    // ChangeDefWallpaper is emitted, and the shown default name changed, only after the write has
    // succeeded.
    emit ChangeDefWallpaper();
    lineEdit_DefWallpaper->setText(item->text());
}
