/*
 * Reads and edits the item list of the workspace configuration file with Qt's DOM, loading and
 * parsing the whole file afresh on every call, so no state is kept between calls. loadDocument
 * sorts the outcome, findValueElement picks the item that counts, and setConfigItem edits that
 * element in the loaded tree or adds a new Item before writing the whole document back through
 * writeFileAtomically. Failures become translated texts through message and are handed out through
 * fail.
 */
#include "configitem.h"

#include "core/runlog.h"
#include "imageformats/atomicoutput.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>

namespace {

QString configPath() { return QString::fromLatin1(kConfigItemFile); }

enum class LoadResult { Loaded, Missing, NotXml };

LoadResult loadDocument(QDomDocument &doc)
{
    QFile file(configPath());
    // A file that cannot be opened is reported as Missing, whether it is absent or only
    // unreadable.
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Missing;
    // Namespace processing is off (false), so tag names are compared exactly as written.
    return doc.setContent(&file, false) ? LoadResult::Loaded : LoadResult::NotXml;
}

// The value element of the first item of that name that counts (both texts
// non-empty), or a null element.
QDomElement findValueElement(const QDomDocument &doc, const QString &name)
{
    for (QDomNode top = doc.firstChild(); !top.isNull(); top = top.nextSibling()) {
        if (!top.isElement() || top.nodeName() != QLatin1String("Configuration"))
            continue;
        for (QDomElement item = top.firstChildElement(QStringLiteral("Item")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("Item"))) {
            QDomElement nameElement, valueElement;
            // Every child is scanned and a later ItemName or ItemValue overwrites an earlier one,
            // so the last copy of each is the one tested.
            for (QDomElement e = item.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                if (e.tagName() == QLatin1String("ItemName"))
                    nameElement = e;
                else if (e.tagName() == QLatin1String("ItemValue"))
                    valueElement = e;
            }
            const QString itemName = nameElement.text();
            // An item with an empty name or value is passed over and the search goes on, so a
            // later counting item of the same name can still be found.
            if (!itemName.isEmpty() && !valueElement.text().isEmpty() && itemName == name)
                return valueElement;
        }
    }
    return QDomElement();
}

QString message(const char *text)
{
    // The text is looked up in the ConfigItem context, then its %1 is replaced with the file path.
    return QCoreApplication::translate("ConfigItem", text).arg(configPath());
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString getConfigItem(const QString &name)
{
    if (name.isEmpty())
        return QString();
    QDomDocument doc;
    switch (loadDocument(doc)) {
    case LoadResult::Missing:
        logInfo(QStringLiteral("Unable to find %1!").arg(configPath()));
        return QString();
    case LoadResult::NotXml:
        logInfo(QStringLiteral("Failed to parse %1!").arg(configPath()));
        return QString();
    case LoadResult::Loaded:
        break;
    }
    return findValueElement(doc, name).text();
}

bool setConfigItem(const QString &name, const QString &value, QString *error)
{
    // Empty input fails with an empty error text, before the file is opened.
    if (name.isEmpty() || value.isEmpty())
        return fail(error, QString());
    QDomDocument doc;
    switch (loadDocument(doc)) {
    case LoadResult::Missing:
        return fail(error, message(QT_TRANSLATE_NOOP("ConfigItem", "Unable to find %1!")));
    case LoadResult::NotXml:
        return fail(error, message(QT_TRANSLATE_NOOP("ConfigItem", "Failed to parse %1!")));
    case LoadResult::Loaded:
        break;
    }

    QDomElement valueElement = findValueElement(doc, name);
    if (!valueElement.isNull()) {
        // All children go first, so a value split over several text nodes or holding markup ends
        // up as the single new text.
        while (valueElement.hasChildNodes())
            valueElement.removeChild(valueElement.firstChild());
        valueElement.appendChild(doc.createTextNode(value));
    } else {
        QDomElement item = doc.createElement(QStringLiteral("Item"));
        QDomElement nameElement = doc.createElement(QStringLiteral("ItemName"));
        nameElement.appendChild(doc.createTextNode(name));
        QDomElement newValue = doc.createElement(QStringLiteral("ItemValue"));
        newValue.appendChild(doc.createTextNode(value));
        item.appendChild(nameElement);
        item.appendChild(newValue);
        // The document element is the last top-level element (a comment may
        // follow it; a comment cannot hold the item).
        doc.documentElement().appendChild(item);
    }

    // Indent 4 re-indents the whole file, not only the changed item.
    const QByteArray bytes = doc.toByteArray(4);
    std::string why;
    if (!writeFileAtomically(configPath().toLocal8Bit().toStdString(), std::string_view(bytes.constData(), size_t(bytes.size())),
                             why)) {
        // The writer's full reason goes to the log; the user sees only the shorter translated
        // message.
        logInfo(QStringLiteral("Cannot write %1: %2").arg(configPath(), QString::fromLocal8Bit(why.c_str())));
        return fail(error, message(QT_TRANSLATE_NOOP("ConfigItem", "Failed to open %1!")));
    }
    return true;
}
