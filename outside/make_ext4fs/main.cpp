// orv_make_ext4fs -l SIZE[k|m|g] [-s] -a MOUNT OUT DIR
//
// Builds an ext4 image of SIZE bytes from the folder DIR: mke2fs -d with
// pinned features lays out the filesystem and copies the tree; libext2fs
// then gives every entry the owner, group, mode, capabilities and SELinux
// label recorded in DIR/orv_fs_config (entries it does not list get the
// default rules for the mount point MOUNT and the label of their folder),
// recreates the symbolic links of DIR/orv_link_list, and takes those two
// files out of the image. With -s the image is written as an Android sparse
// image (made of the raw one in place), otherwise raw. OUT is replaced only
// when the whole image was written; the exit status is 0 only then.

#include "fsfixup.h"
#include "sparsewriter.h"

#include "core/process.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/treemetadata.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kUsage =
    "Usage: orv_make_ext4fs -l SIZE[k|m|g] [-s] [-a MOUNT] OUT DIR\n"
    "  -l SIZE   size of the filesystem (bytes, or with a k, m or g suffix)\n"
    "  -s        write an Android sparse image (default: a raw image)\n"
    "  -a MOUNT  mount point (system, data): selects the default owner and mode rules\n";

void say(const std::string &text) { std::fprintf(stderr, "orv_make_ext4fs: %s\n", text.c_str()); }

int usage(const std::string &problem)
{
    say(problem);
    std::fputs(kUsage, stderr);
    return 2;
}

bool parseSize(const std::string &text, std::uint64_t &bytes)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str())
        return false;
    std::uint64_t unit = 1;
    const std::string suffix(end);
    if (suffix == "k" || suffix == "K")
        unit = 1ull << 10;
    else if (suffix == "m" || suffix == "M")
        unit = 1ull << 20;
    else if (suffix == "g" || suffix == "G")
        unit = 1ull << 30;
    else if (!suffix.empty())
        return false;
    if (n > (~0ull) / unit)
        return false;
    bytes = n * unit;
    return true;
}

QString findMke2fs()
{
    QString program = resolveProgram(QStringLiteral("mke2fs"));
    for (const char *fallback : {"/usr/sbin/mke2fs", "/sbin/mke2fs"}) {
        if (program.isEmpty() && QFile::exists(QString::fromLatin1(fallback)))
            program = QString::fromLatin1(fallback);
    }
    return program;
}

bool readLines(const std::string &path, std::vector<std::string> &lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines.push_back(line);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::string sizeText, mount, out, dir;
    bool sparseOutput = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "-s") {
            sparseOutput = true;
        } else if (a == "-l" || a == "-a") {
            if (i + 1 >= argc)
                return usage(a + " needs a value");
            (a == "-l" ? sizeText : mount) = argv[++i];
        } else if (a.size() > 2 && (a.rfind("-l", 0) == 0 || a.rfind("-a", 0) == 0)) {
            (a[1] == 'l' ? sizeText : mount) = a.substr(2);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return usage("expected OUT and DIR");
    out = positional[0];
    dir = positional[1];
    std::uint64_t size = 0;
    if (!parseSize(sizeText, size))
        return usage("-l needs a size such as 1024m");
    while (!mount.empty() && mount.front() == '/')
        mount.erase(mount.begin());
    while (!mount.empty() && mount.back() == '/')
        mount.pop_back();
    const std::uint32_t blockSize = 4096;
    const std::uint64_t blocks = size / blockSize;
    if (blocks < 256 || blocks > 0xFFFFFFFFull)
        return usage("the size must be between 1 MiB and 16 TiB");
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        say(dir + " is not a folder");
        return 1;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    // What the extracted tree records about itself.
    FixupInput input;
    input.mount = mount;
    std::vector<std::string> lines;
    int badLines = 0;
    if (readLines(dir + "/" + kFsConfigName, lines)) {
        for (const std::string &line : lines) {
            FsConfigEntry e;
            if (parseFsConfigLine(line, e))
                input.config[e.path] = e;
            else
                ++badLines;
        }
    }
    lines.clear();
    if (readLines(dir + "/" + kLinkListName, lines)) {
        for (const std::string &line : lines) {
            LinkListEntry e;
            const bool ok = parseLinkListLine(line, e, [&](const std::string &d, const std::string &name) {
                const std::string p = linkDirPath(d);
                return input.config.count((p.empty() ? "" : p + "/") + name) > 0;
            });
            if (ok)
                input.links.push_back(e);
            else
                ++badLines;
        }
    }
    if (badLines)
        say(std::to_string(badLines) + " unreadable lines in " + kFsConfigName + " or " + kLinkListName + " ignored");

    // Enough inodes for every entry of the tree and every listed link.
    std::uint64_t entries = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ++entries;
    if (ec) {
        say("cannot read " + dir + ": " + ec.message());
        return 1;
    }
    const std::uint64_t inodesNeeded = entries + input.links.size() + 64;

    // The image is built beside OUT and put in place only when whole. mke2fs
    // writes the raw image there; a sparse image is then made of it in the
    // same file, so its bytes are not written out a second time.
    AtomicOutput::Options imageOptions;
    imageOptions.mode = 0644;
    std::string error;
    AtomicOutput image;
    if (!image.open(out, imageOptions, error)) {
        say(error);
        return 1;
    }
    if (image.isDirect()) {
        say(out + " is not a regular file");
        return 1;
    }
    const std::string rawPath = image.temporaryPath();
    const QString mke2fs = findMke2fs();
    if (mke2fs.isEmpty()) {
        say("mke2fs was not found");
        return 1;
    }
    QStringList args{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-t"), QStringLiteral("ext4"),
                     QStringLiteral("-b"), QString::number(blockSize), QStringLiteral("-I"), QStringLiteral("256"),
                     QStringLiteral("-m"), QStringLiteral("0"), QStringLiteral("-O"),
                     QStringLiteral("^metadata_csum,^64bit,^huge_file,^orphan_file"), QStringLiteral("-E"),
                     QStringLiteral("root_owner=0:0")};
    if (!mount.empty())
        args << QStringLiteral("-M") << QStringLiteral("/") + QString::fromStdString(mount);
    if (inodesNeeded > size / 16384)
        args << QStringLiteral("-N") << QString::number(inodesNeeded + inodesNeeded / 4);
    args << QStringLiteral("-d") << QFile::decodeName(dir.c_str()) << QFile::decodeName(rawPath.c_str())
         << QString::number(blocks);
    ProcessOptions options;
    options.timeoutMs = 3600 * 1000;
    options.mergeChannels = true;
    options.log = false;
    const ProcessResult made = runProcess(mke2fs, args, options);
    if (!made.ok()) {
        say("mke2fs could not build the filesystem (" + commandLineText(mke2fs, args).toStdString() + "): "
            + (made.errorString.isEmpty() ? std::string() : made.errorString.toStdString() + " ")
            + made.output.trimmed().toStdString());
        return 1;
    }

    const FixupResult fixed = fixupImage(rawPath, input, [](const std::string &w) { say("warning: " + w); });
    if (!fixed.ok) {
        say(fixed.error);
        return 1;
    }

    if (sparseOutput) {
        SparseWriteStats stats;
        if (!makeSparseInPlace(image, fixed.blockSize, fixed.totalBlocks, fixed.usedBlocks, error, &stats)) {
            say(error);
            return 1;
        }
    }
    if (!image.commit(error)) {
        say(error);
        return 1;
    }
    say("wrote " + out + " (" + std::to_string(fixed.entries) + " entries, " + std::to_string(fixed.defaulted)
        + " with default rules, " + std::to_string(input.links.size()) + " links listed)");
    return 0;
}
