// Writes the time-zone list the Default Set page offers, from the system's
// time-zone database: every zone that zone.tab places in a country, as
//   <timezone country="CN" zone="GMT+8:00">Asia/Shanghai</timezone>
// The text is the identifier Android keeps in persist.sys.timezone; the
// attribute "zone" is the zone's standard offset from GMT, shown beside it.
//
// Usage: iw_tzlist ZONE_TAB OUTPUT

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QXmlStreamWriter>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// "GMT+8:00", "GMT-3:30", "GMT+0:00".
QString gmtOffset(int seconds)
{
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("GMT%1%2:%3").arg(sign).arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: iw_tzlist ZONE_TAB OUTPUT\n");
        return 2;
    }
    QFile tab(QString::fromLocal8Bit(argv[1]));
    if (!tab.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "iw_tzlist: cannot read %s\n", argv[1]);
        return 1;
    }
    // Zone identifier -> country code; sorted by identifier.
    std::map<QString, QString> zones;
    while (!tab.atEnd()) {
        const QString line = QString::fromUtf8(tab.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 3)
            zones.emplace(fields.at(2), fields.at(0).section(QLatin1Char(','), 0, 0));
    }
    // The standard offset on a fixed day, so the list does not depend on the
    // day of the build; a zone's standard offset is the same all year.
    const QDateTime day(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC);

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "iw_tzlist: cannot write %s\n", argv[2]);
        return 1;
    }
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("timezones"));
    int written = 0;
    for (const auto &[id, country] : zones) {
        const QTimeZone zone(id.toLatin1());
        if (!zone.isValid())
            continue;
        xml.writeStartElement(QStringLiteral("timezone"));
        xml.writeAttribute(QStringLiteral("country"), country);
        xml.writeAttribute(QStringLiteral("zone"), gmtOffset(zone.standardTimeOffset(day)));
        xml.writeCharacters(id);
        xml.writeEndElement();
        ++written;
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (written == 0 || xml.hasError() || !out.commit()) {
        std::fprintf(stderr, "iw_tzlist: no time zone written\n");
        return 1;
    }
    return 0;
}
