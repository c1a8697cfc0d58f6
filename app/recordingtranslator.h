#pragma once
// The program's translator, which also remembers which source text each
// translation it handed out came from, so a text already on screen (a status
// line a worker composed, arguments and all) can be shown again in another
// language after a switch.

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QTranslator>

class RecordingTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

    // Where a text on screen came from: its source text and the arguments
    // filled into its %1, %2 ...
    struct Origin
    {
        QByteArray context;
        QByteArray source;
        QByteArray disambiguation;
        QMap<int, QString> arguments;
        bool found = false;

        // The same text in the language loaded now, with the same arguments.
        QString text() const;
    };

    // The origin of shown, a translation this translator handed out since
    // the last forget() (or the source text itself where it had none), with
    // any arguments in place; not found for text that came from elsewhere.
    Origin originOf(const QString &shown) const;

    // Drops what was recorded (the translations of a language left).
    void forget();

private:
    // Translation (with its placeholders) -> origin without arguments.
    // Bounded by the number of texts the program has; written by the GUI
    // and the worker threads.
    mutable QMutex mutex;
    mutable QHash<QString, Origin> recorded;
};
