#include "recordingtranslator.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRegularExpression>


namespace {

// %1 ... %99 in a template, in the order they appear.
const QRegularExpression &placeholder()
{
    static const QRegularExpression re(QStringLiteral("%([1-9][0-9]?)"));
    return re;
}

// A pattern that matches the template with any text in its placeholders;
// numbers receives the placeholder of each capture.
QRegularExpression templatePattern(const QString &text, QList<int> *numbers)
{
    QString pattern = QStringLiteral("^");
    qsizetype at = 0;
    for (auto it = placeholder().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at)) + QStringLiteral("(.*)");
        numbers->append(m.captured(1).toInt());
        at = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(text.mid(at)) + QLatin1Char('$');
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString RecordingTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                       int n) const
{
    const QString result = QTranslator::translate(context, sourceText, disambiguation, n);
    if (sourceText && *sourceText) {
        Origin origin;
        origin.context = context;
        origin.source = sourceText;
        origin.disambiguation = disambiguation;
        origin.found = true;
        // Without a translation the source text itself is what shows.
        const QMutexLocker lock(&mutex);
        recorded.insert(result.isEmpty() ? QString::fromUtf8(sourceText) : result, origin);
    }
    return result;
}

void RecordingTranslator::forget()
{
    const QMutexLocker lock(&mutex);
    recorded.clear();
}

RecordingTranslator::Origin RecordingTranslator::originOf(const QString &shown) const
{
    if (shown.isEmpty())
        return {};
    const QMutexLocker lock(&mutex);
    if (auto it = recorded.constFind(shown); it != recorded.constEnd())
        return it.value();
    // A composed text: the template whose fixed parts match, the longest of
    // them where several do.
    Origin best;
    qsizetype bestSize = -1;
    for (auto it = recorded.constBegin(); it != recorded.constEnd(); ++it) {
        const QString &text = it.key();
        if (text.size() <= bestSize || !text.contains(QLatin1Char('%')))
            continue;
        QList<int> numbers;
        const QRegularExpressionMatch m = templatePattern(text, &numbers).match(shown);
        if (numbers.isEmpty() || !m.hasMatch())
            continue;
        bestSize = text.size();
        best = it.value();
        for (int i = 0; i < numbers.size(); ++i)
            best.arguments[numbers[i]] = m.captured(i + 1);
    }
    return best;
}

QString RecordingTranslator::Origin::text() const
{
    const QString text = QCoreApplication::translate(context.constData(), source.constData(),
                                                     disambiguation.isEmpty() ? nullptr : disambiguation.constData());
    // Filled in one pass, so an argument that holds "%2" stays as it is.
    QString filled;
    qsizetype at = 0;
    for (auto it = placeholder().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto argument = arguments.constFind(m.captured(1).toInt());
        filled += text.mid(at, m.capturedStart() - at);
        filled += argument != arguments.constEnd() ? argument.value() : m.captured(0);
        at = m.capturedEnd();
    }
    return filled + text.mid(at);
}
