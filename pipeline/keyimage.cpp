/*
 * Handles the burn-key configuration and the key image. Callers can check the names with
 * unstorableKeyName, and writeKeysConf writes keysConfText. packKeyImage lists keys.conf in
 * image.cfg and derives imageKey.cfg with keyImageListText, which cuts the images of
 * keyImagePartitionNames. It then hands that list to packFirstLevel. writeWhole writes each file
 * through writeFileAtomically and turns its reason into a QString.
 */
#include "keyimage.h"

#include "imagelist.h"
#include "outsidelibs.h"

#include "core/runlog.h"
#include "imageformats/atomicoutput.h"

#include <QFile>

namespace {

const QString kKeysConf = QStringLiteral("./tmp/level1/keys.conf");
const QString kImageList = QStringLiteral("./tmp/level1/image.cfg");
const QString kKeyImageList = QStringLiteral("./tmp/level1/imageKey.cfg");

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    std::string why;
    if (writeFileAtomically(QFile::encodeName(path).toStdString(),
                            std::string_view(bytes.constData(), size_t(bytes.size())), why))
        return true;
    // error may be null, and then the reason is dropped.
    if (error)
        *error = QString::fromLocal8Bit(why.c_str());
    return false;
}

} // namespace

const QStringList &keyImagePartitionNames()
{
    static const QStringList names = {
        QStringLiteral("logo.PARTITION"),       QStringLiteral("boot.PARTITION"),
        QStringLiteral("system.PARTITION"),     QStringLiteral("recovery.PARTITION"),
        QStringLiteral("bootloader.PARTITION"), QStringLiteral("data.PARTITION"),
        QStringLiteral("media.PARTITION"),      QStringLiteral("cus_config.PARTITION")};
    return names;
}

QString unstorableKeyName(const QStringList &names)
{
    for (const QString &name : names) {
        for (const QChar c : name) {
            // Example: "café" passes, since é is 0xe9, while "a\tb" stops at the tab, 0x09.
            if (c.unicode() > 0xff || c.unicode() < 0x20 || c.unicode() == 0x7f)
                return name;
        }
    }
    return QString();
}

QByteArray keysConfText(const QStringList &names)
{
    QByteArray text;
    for (const QString &name : names)
        text += name.toLatin1() + '\n';
    return text;
}

bool writeKeysConf(const QStringList &names, QString *error)
{
    return writeWhole(kKeysConf, keysConfText(names), error);
}

QByteArray keyImageListText(const QByteArray &imageList)
{
    QByteArray text = imageList;
    // Line ends are made LF so that the searches and cuts deal with one form; they go back to CR
    // LF at the end.
    text.replace("\r\n", "\n");
    const qsizetype verify = text.indexOf("[LIST_VERIFY]");
    if (verify >= 0)
        text.truncate(verify);

    for (const QString &name : keyImagePartitionNames()) {
        const QByteArray bare = name.toLatin1();
        const qsizetype first = text.indexOf(bare);
        if (first < 0)
            continue;
        // The cut starts at file=, so any text before it on that line stays. For a name seen only
        // in another form, the cut starts at the beginning of the line where the name first
        // appears, which is offset 0 on the first line.
        qsizetype start = text.indexOf("file=\"" + bare + '"');
        if (start < 0)
            start = text.lastIndexOf('\n', first) + 1;
        const qsizetype lineEnd = text.indexOf('\n', start);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd + 1;
        const QByteArray cut = text.mid(start, end - start);
        // replace takes out every copy of these bytes, so a repeated identical entry line goes
        // too.
        text.replace(cut, QByteArray());
    }
    text.replace("\n", "\r\n");
    return text;
}

KeyImageResult packKeyImage(const QString &outputPath, QString *detail)
{
    // Without a saved configuration nothing is listed, written or packed.
    if (!QFile::exists(kKeysConf))
        return KeyImageResult::NoKeysConf;
    logInfo(QStringLiteral("Pack Key ") + outputPath);
    // Lists keys.conf when a configuration was saved; a list that cannot be
    // updated shows in the pack below.
    insertKeysConfEntry();

    QFile list(kImageList);
    if (!list.open(QIODevice::ReadOnly)) {
        if (detail)
            *detail = list.errorString();
        return KeyImageResult::NoImageList;
    }
    const QByteArray text = list.readAll();
    list.close();

    // imageKey.cfg is written whole before packing, so the library never reads a half-written
    // list.
    if (!writeWhole(kKeyImageList, keyImageListText(text), detail))
        return KeyImageResult::CannotWriteList;
    if (!packFirstLevel(kKeyImageList, outputPath, detail))
        return KeyImageResult::PackFailed;
    return KeyImageResult::Ok;
}
