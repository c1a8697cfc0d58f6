/*
 * Builds the About box as one HTML string and shows it with QMessageBox::about. The string holds a
 * heading from kAppNameVersion, two translated paragraphs, and two three-column tables: libraries
 * linked into the program and programs it starts, each with version and licence. Library versions
 * come from compile-time header macros, except Qt's, which qVersion() reports at run time.
 * Components with no known version get an empty cell.
 */
#include "aboutdialog.h"

#include "core/runlog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>

#include <archive.h>
#include <curl/curlver.h>
#include <openssl/opensslv.h>
#include <sqlite3.h>
#include <tinyxml2.h>
#include <zlib.h>

namespace {

// name and licence point to string literals, so the lists can hold the pointers without copies.
struct Component
{
    const char *name;
    QString version; // as built against; empty where none is known
    const char *licence;
};

// Only version is HTML-escaped. heading, name and licence go into the markup unchanged, with name
// and licence read as Latin-1.
QString table(const QString &heading, const QList<Component> &components)
{
    QString html = QStringLiteral("<p><b>%1</b></p><table cellspacing=\"0\" cellpadding=\"3\">").arg(heading);
    for (const Component &c : components)
        html += QStringLiteral("<tr><td nowrap>%1</td><td nowrap>%2</td><td nowrap>%3</td></tr>")
                    .arg(QLatin1String(c.name), c.version.toHtmlEscaped(), QLatin1String(c.licence));
    return html + QStringLiteral("</table>");
}

} // namespace

void showAboutBox(QWidget *parent)
{
    // TinyXML-2 has no single version string, so its three macros are joined as "%1.%2.%3"; for
    // example, 9, 0 and 0 give "9.0.0".
    const QList<Component> libraries = {
        {"Qt", QString::fromLatin1(qVersion()), "GNU LGPL v3"},
        {"OpenSSL", QStringLiteral(OPENSSL_FULL_VERSION_STR), "Apache License 2.0"},
        {"libcurl", QStringLiteral(LIBCURL_VERSION), "curl licence (MIT style)"},
        {"libarchive", QStringLiteral(ARCHIVE_VERSION_ONLY_STRING), "BSD 2-Clause"},
        {"zlib", QStringLiteral(ZLIB_VERSION), "zlib licence"},
        {"SQLite", QStringLiteral(SQLITE_VERSION), "public domain"},
        {"TinyXML-2",
         QStringLiteral("%1.%2.%3").arg(TIXML2_MAJOR_VERSION).arg(TIXML2_MINOR_VERSION).arg(TIXML2_PATCH_VERSION),
         "zlib licence"},
        {"libext2fs (e2fsprogs)", QString(), "GNU LGPL v2"},
    };
    const QList<Component> programs = {
        {"Java runtime (OpenJDK)", QString(), "GNU GPL v2 with Classpath exception"},
        {"apktool, aapt, signapk, adb", QString(), "Apache License 2.0"},
        {"dtc (device-tree compiler)", QString(), "GNU GPL v2"},
        {"e2fsprogs (mke2fs, debugfs)", QString(), "GNU GPL v2"},
        {"dosfstools, mtools", QString(), "GNU GPL v3"},
    };

    QString html = QStringLiteral("<h3>Orvanix %1</h3>").arg(QLatin1String(kAppNameVersion));
    html += QStringLiteral("<p>%1</p>").arg(
        QCoreApplication::translate("AboutDialog", "A tool for makers of Android set-top boxes: it unpacks a firmware upgrade package, lets you "
           "customise the product, its default settings, logos, apks, partitions, device tree and keys, "
           "and packs a new upgrade package."));
    html += QStringLiteral("<p>%1</p>").arg(
        QCoreApplication::translate("AboutDialog", "Beside it: imagewright-cli, the command-line companion, and libvellum, the device-tree "
           "annotation parser."));
    html += table(QCoreApplication::translate("AboutDialog", "Libraries it uses"), libraries);
    html += table(QCoreApplication::translate("AboutDialog", "Programs it starts"), programs);
    QMessageBox::about(parent, QCoreApplication::translate("AboutDialog", "About Imagewright"), html);
}
