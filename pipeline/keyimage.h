#pragma once
// The burn-key configuration ./tmp/level1/keys.conf and the key image: a
// small package of everything the image list names except the partition
// images, packed from the derived list ./tmp/level1/imageKey.cfg.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The eight partition images a key image leaves out, in the order they are cut.
const QStringList &keyImagePartitionNames();

// The first name keys.conf cannot hold as it stands: one with a character
// outside Latin-1 (it would be written as "?") or a control character (a line
// feed would make two names of it). Empty when every name can be stored.
QString unstorableKeyName(const QStringList &names);

// The text of keys.conf for the ticked key names: one name per line, each
// ended by a single line feed, Latin-1.
QByteArray keysConfText(const QStringList &names);

// Writes ./tmp/level1/keys.conf whole (through a temporary file, synced).
// False with a reason in error when it cannot be written.
bool writeKeysConf(const QStringList &names, QString *error = nullptr);

// The key image list made from an image list's text (line ends LF or CR LF):
// the text before the first "[LIST_VERIFY]" (all of it when there is none),
// without the entry of each partition image the text names. An entry is cut
// from its file="NAME"; a name found only in another form takes its whole
// line. Every line of the result ends with CR LF.
QByteArray keyImageListText(const QByteArray &imageList);

enum class KeyImageResult { Ok, NoKeysConf, NoImageList, CannotWriteList, PackFailed };

// Lists keys.conf in the image list (when a configuration was saved), writes
// ./tmp/level1/imageKey.cfg from it and packs the key image into outputPath
// with the package library, then checks it. detail receives the library's
// explanation or the write error.
KeyImageResult packKeyImage(const QString &outputPath, QString *detail = nullptr);
