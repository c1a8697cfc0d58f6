// imagewright-cli dtd dts DTD DTS | dtd show DTD: the device-tree annotation
// parser headless. The parser writes its diagnostics on standard output;
// here they are sent to standard error so that the listing stays clean.

#include "cli.h"

#include "dtparser/vellum.h"

#include <QByteArray>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: imagewright-cli dtd dts DTD DTS\n"
    "       imagewright-cli dtd show DTD\n\n"
    "  dts   writes the plain device-tree source generated from the annotated file DTD\n"
    "        to DTS: annotation lines, the lines REMOVE keeps out and \"///\" comment\n"
    "        lines are dropped, ADD lines become DTS lines. A DTD that does not parse\n"
    "        cleanly is reported, and its DTS is still generated from the file.\n"
    "  show  lists the modules of DTD, their devices with their state, and each\n"
    "        device's properties with type, show level and value.";

// For its life, what the parser writes on standard output goes to standard
// error; listing() is a stream on the original standard output.
class DiagnosticsToStderr
{
public:
    // Flushes stdout, saves a duplicate of descriptor 1, then points descriptor 1 at standard
    // error. A second duplicate of the saved descriptor is wrapped in the FILE that listing()
    // returns. If the first dup fails, nothing is redirected and the listing goes to stderr.
    DiagnosticsToStderr()
    {
        // Anything buffered before the redirect must reach the real standard output now. Otherwise
        // it would later be flushed to standard error.
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        if (saved >= 0) {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            // The FILE gets its own descriptor because fclose in the destructor closes it. That
            // leaves saved open for restoring descriptor 1.
            const int copy = ::dup(saved);
            out = copy >= 0 ? ::fdopen(copy, "w") : nullptr;
            // If fdopen fails, the copy is closed so it does not leak; listing() then falls back
            // to stderr.
            if (!out && copy >= 0)
                ::close(copy);
        }
    }
    // The order matters: close the listing stream (which flushes it), flush stdout while
    // descriptor 1 still points at stderr, then put the saved descriptor back on 1 and close it.
    ~DiagnosticsToStderr()
    {
        if (out)
            std::fclose(out);
        // Without this flush, diagnostics the parser buffered during the object's life would come
        // out on the real standard output once it is restored.
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    DiagnosticsToStderr(const DiagnosticsToStderr &) = delete;
    DiagnosticsToStderr &operator=(const DiagnosticsToStderr &) = delete;

    FILE *listing() const { return out ? out : stderr; }

private:
    int saved = -1;
    FILE *out = nullptr;
};

const char *typeWord(ValueType_t type)
{
    switch (type) {
    case VALUE_TYPE_CHOICE: return "Choice";
    case VALUE_TYPE_U32: return "U32";
    case VALUE_TYPE_STRING: return "String";
    case VALUE_TYPE_MATCH: return "Match";
    default: return "Invalid";
    }
}

const char *stateWord(DeviceEnable_t state)
{
    switch (state) {
    case DEVICE_ENABLED: return "enabled";
    case DEVICE_DISABLED: return "disabled";
    default: return "no state";
    }
}

// A null property or a property without a name gives "(unnamed)". The result is a copy, so it
// outlives the property's string.
std::string nameOf(prop *p)
{
    const std::string *n = p ? p->getName() : nullptr;
    return n ? *n : std::string("(unnamed)");
}

// The value as the device-tree page shows it: U32 cells in the base they
// were written in, strings quoted, a choice's references and alternatives.
std::string valueText(prop *p)
{
    std::string text;
    const ValueType_t type = p->getType();
    // Match and invalid properties have no value of their own. The empty result makes printProp
    // leave the value column out; a match's sub-properties are printed by printProp itself.
    if (type == VALUE_TYPE_MATCH || type == VALUE_TYPE_INVALID)
        return text;
    void *values = nullptr;
    std::list<int> *hexFlags = nullptr;
    // The list behind values depends on the type, as the casts below assume: std::list<int> for
    // U32, a list of std::string pointers otherwise. hexFlags runs parallel to the U32 cells.
    const int r = p->getValueWithFormat(&values, &hexFlags);
    // A negative return means the property has no value. Success with a null list is shown as not
    // bound.
    if (r < 0)
        return "(no value)";
    if (!values)
        return "(not bound)";
    if (type == VALUE_TYPE_U32) {
        auto *ints = static_cast<std::list<int> *>(values);
        std::list<int>::const_iterator h;
        if (hexFlags)
            h = hexFlags->cbegin();
        for (int v : *ints) {
            // Flags pair with cells by position. A cell past the end of the flag list, or with no
            // flag list, is printed in decimal. Example: cells {16, 3} with flags {1} print "0x10
            // 3".
            const bool hex = hexFlags && h != hexFlags->cend() && *h == 1;
            if (hexFlags && h != hexFlags->cend())
                ++h;
            // Sixteen bytes hold "0x" with eight hex digits, or any signed int in decimal, plus
            // the terminator.
            char buf[16];
            if (hex)
                std::snprintf(buf, sizeof buf, "0x%x", unsigned(v));
            else
                std::snprintf(buf, sizeof buf, "%d", v);
            text += (text.empty() ? "" : " ") + std::string(buf);
        }
        return text;
    }
    auto *strings = static_cast<std::list<std::string *> *>(values);
    for (const std::string *s : *strings)
        text += (text.empty() ? "" : " ") + (type == VALUE_TYPE_STRING ? "\"" + *s + "\"" : *s);
    if (type == VALUE_TYPE_CHOICE) {
        std::list<std::string *> *options = nullptr;
        // Alternatives are appended only when getOptionalValue returns 0 and hands back a list.
        if (p->getOptionalValue(&options) == 0 && options) {
            text += "  (alternatives:";
            for (const std::string *o : *options)
                text += " " + *o;
            text += ")";
        }
    }
    return text;
}

// Prints the indent, the name padded to 24, the type word padded to 7, "L" and the show level,
// then two spaces and the value when there is one. A match recurses into its sub-properties two
// columns deeper.
void printProp(FILE *out, prop *p, int indent)
{
    const std::string value = valueText(p);
    std::fprintf(out, "%*s%-24s %-7s L%d%s%s\n", indent, "", nameOf(p).c_str(), typeWord(p->getType()),
                 p->getShowLevel(), value.empty() ? "" : "  ", value.c_str());
    if (p->getType() == VALUE_TYPE_MATCH)
        for (prop *sub : *p->getProps())
            printProp(out, sub, indent + 2);
}

int runShow(const QString &dtdPath)
{
    // Constructed before the parser, so init's diagnostics go to standard error. It is destroyed
    // on return, after the listing is complete.
    DiagnosticsToStderr quiet;
    dtd_parser parser;
    QByteArray path = dtdPath.toLocal8Bit();
    // On a failed parse, the parser's diagnostics still buffered on stdout (now standard error)
    // are written out before cliFailed runs.
    if (parser.init(path.data()) != 0) {
        std::fflush(stdout);
        return cliFailed(QStringLiteral("%1 does not parse as a DTD file").arg(dtdPath));
    }
    FILE *out = quiet.listing();
    // Each module line is followed by its devices (at indent 2, their properties at 4), then by
    // the module's own properties at indent 2.
    for (module *m : *parser.getModules()) {
        std::fprintf(out, "module %s\n", nameOf(m->getSelf()).c_str());
        for (device *d : *m->getDevice()) {
            // Any state other than enabled or disabled is printed as "no state".
            const DeviceEnable_t state = d->ifEnable();
            std::fprintf(out, "  device %s: %s\n", nameOf(d->getSelf()).c_str(), stateWord(state));
            for (prop *p : *d->getProps())
                printProp(out, p, 4);
        }
        for (prop *p : *m->getProp())
            printProp(out, p, 2);
    }
    return CliOk;
}

// Parse and generation run in an inner scope, so the redirect ends and the parser is gone before
// the status lines. A parse failure is only a warning; the exit status depends on generation
// alone.
int runDts(const QString &dtdPath, const QString &dtsPath)
{
    QByteArray dtd = dtdPath.toLocal8Bit();
    const QByteArray dts = dtsPath.toLocal8Bit();
    int parsed;
    int generated;
    {
        DiagnosticsToStderr quiet;
        dtd_parser parser;
        parsed = parser.init(dtd.data());
        // Given the DTD path again, and called whatever init returned, so a DTD with parse errors
        // still yields a DTS.
        generated = parser.genDtsFileFromDtd(dtd.constData(), dts.constData());
    }
    if (parsed != 0)
        cliStatus(QStringLiteral("warning: %1 does not parse cleanly as a DTD file").arg(dtdPath));
    if (generated != 0)
        return cliFailed(QStringLiteral("cannot generate %1 from %2").arg(dtsPath, dtdPath));
    return cliDone(QStringLiteral("wrote %1").arg(dtsPath));
}

// Two subcommands. The lambdas index positional in the order the argument names are declared here:
// DTD then DTS for dts, DTD for show.
const CliRegistrar registrar(
    QStringLiteral("dtd"), QStringLiteral("generate the DTS of a DTD file, or list what it declares"),
    QString::fromLatin1(kUsage),
    {{QStringLiteral("dts"), {{QStringLiteral("DTD")}, {QStringLiteral("DTS")}}, {},
      [](const CliArgs &a) { return runDts(a.positional.at(0), a.positional.at(1)); }},
     {QStringLiteral("show"), {{QStringLiteral("DTD")}}, {}, [](const CliArgs &a) { return runShow(a.positional.at(0)); }}});

} // namespace
