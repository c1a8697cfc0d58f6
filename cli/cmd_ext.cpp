// imagewright-cli ext-extract RAW DIR: the ext2/ext3/ext4 extractor.

#include "cli.h"

#include "imageformats/extimage.h"

#include <QDir>
#include <QFile>

namespace {

// Checks the image exists, runs the reader with the extraction log open, then maps the reader's
// status to a message and exit status.
int runExtExtract(const CliArgs &a)
{
    const QString image = a.positional.at(0);
    const QString dir = a.positional.at(1);
    // Only the image is checked here. A DIR that cannot be created comes back from the reader as
    // IMG_E_WRITE.
    if (!QFile::exists(image))
        return cliFailed(QStringLiteral("imagewright-cli: %1 does not exist").arg(image));
    cliStatus(QStringLiteral("Extracting %1 into %2").arg(image, dir));
    // The log is opened before the extraction and closed before any message points to it. Its path
    // is resolved against the current directory.
    ExtractLog::open();
    ExtImageReader reader;
    // encodeName gives the paths in the local file-name encoding, so non-ASCII names reach the
    // std::string interface intact.
    const int status = reader.extract(QFile::encodeName(image).toStdString(), QFile::encodeName(dir).toStdString());
    ExtractLog::close();
    const QString log = QDir::current().absoluteFilePath(QStringLiteral("ext2explorelog.log"));
    switch (status) {
    case IMG_OK:
        return cliDone(QStringLiteral("Extracted %1 into %2").arg(image, dir));
    // A partial extraction still counts as a failure: exit status 1, as the usage text says.
    case IMG_PARTIAL:
        return cliFailed(
            QStringLiteral("Extracted %1 into %2, but some entries were skipped or are incomplete: see %3")
                .arg(image, dir, log));
    case IMG_E_FORMAT:
        return cliFailed(QStringLiteral("No ext2/ext3/ext4 filesystem to extract in %1: see %2").arg(image, log));
    case IMG_E_WRITE:
        return cliFailed(QStringLiteral("Cannot create %1: see %2").arg(dir, log));
    // Every other status, including codes not listed here, is reported as a stopped extraction.
    default:
        return cliFailed(QStringLiteral("The extraction of %1 was stopped: see %2").arg(image, log));
    }
}

const CliRegistrar registrar(
    QStringLiteral("ext-extract"), QStringLiteral("copy the tree of a raw ext2/ext3/ext4 image into a folder"),
    QStringLiteral("Usage: imagewright-cli ext-extract RAW DIR\n\n"
                   "Copies every folder and file of the raw ext2/ext3/ext4 image RAW into DIR (created\n"
                   "when missing). Symbolic links are listed in DIR/orv_link_list; owner, group, mode,\n"
                   "capabilities and SELinux label of every entry in DIR/orv_fs_config. Every step is\n"
                   "logged to ext2explorelog.log in the workspace. Sparse images: sparse2raw first.\n"
                   "Exit status 1 when anything was skipped or could not be read."),
    {{QString(), {{QStringLiteral("RAW")}, {QStringLiteral("DIR")}}, {}, runExtExtract}});

} // namespace
