// imagewright-cli vbmeta info|verify: verified-boot metadata.

#include "cli.h"

#include "imageformats/vbmeta.h"
#include "pipeline/vbmetacheck.h"

#include <QFile>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string local(const QString &path) { return QFile::encodeName(path).toStdString(); }

// Casts to unsigned long long so that 64-bit values match %llu in printf on every platform.
unsigned long long ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }

// Hashes the whole byte vector with SHA-256 into a 32-byte buffer and prints it with
// vbmeta::hexString.
std::string sha256Hex(const std::vector<unsigned char> &bytes)
{
    std::vector<unsigned char> d(32);
    unsigned int n = 32;
    EVP_Digest(bytes.data(), bytes.size(), d.data(), &n, EVP_sha256(), nullptr);
    return vbmeta::hexString(d);
}

// Prints the header first, then the key, rollback and flag lines, then one line per descriptor
// chosen by its tag. Unknown tags show only the tag number and raw byte count, and an unknown
// algorithm number is shown as "?".
void printImage(const vbmeta::Image &image)
{
    const vbmeta::Header &h = image.header;
    const vbmeta::AlgorithmInfo *alg = vbmeta::algorithmInfo(h.algorithm);
    std::printf("vbmeta: %zu bytes, version %u.%u, release \"%s\"\n", image.size, h.requiredMajor, h.requiredMinor,
                h.releaseString.c_str());
    std::printf("  authentication block %llu bytes, auxiliary block %llu bytes\n", ull(h.authenticationSize),
                ull(h.auxiliarySize));
    // Prints "signature verified" or "not signed" from the parsed image's signedImage field.
    std::printf("  algorithm %s (%u): %s\n", alg ? alg->name : "?", h.algorithm,
                image.signedImage ? "signature verified" : "not signed");
    if (!image.publicKey.empty())
        std::printf("  public key %zu bytes, sha256 %s\n", image.publicKey.size(), sha256Hex(image.publicKey).c_str());
    if (!image.publicKeyMetadata.empty())
        std::printf("  public key metadata %zu bytes\n", image.publicKeyMetadata.size());
    std::printf("  rollback index %llu, location %u\n", ull(h.rollbackIndex), h.rollbackIndexLocation);
    // Each known flag bit adds its name after the hex value, so 0x3 prints with both names.
    std::printf("  flags 0x%x%s%s\n", h.flags, (h.flags & vbmeta::kFlagHashtreeDisabled) ? " hashtree-disabled" : "",
                (h.flags & vbmeta::kFlagVerificationDisabled) ? " verification-disabled" : "");
    std::printf("  %zu descriptor(s)\n", image.descriptors.size());
    for (const vbmeta::Descriptor &d : image.descriptors) {
        switch (d.tag) {
        case vbmeta::TagProperty:
            std::printf("  property: %s = %s\n", d.key.c_str(), d.value.c_str());
            break;
        case vbmeta::TagHash:
            std::printf("  hash: partition %s, image size %llu, %s, salt %s, digest %s, flags 0x%x\n",
                        d.partitionName.c_str(), ull(d.imageSize), d.hashAlgorithm.c_str(),
                        vbmeta::hexString(d.salt).c_str(), vbmeta::hexString(d.digest).c_str(), d.flags);
            break;
        case vbmeta::TagHashtree:
            std::printf("  hashtree: partition %s, image size %llu, dm-verity version %u, %s, blocks %u/%u,\n"
                        "            tree %llu bytes at %llu, fec roots %u, fec %llu bytes at %llu,\n"
                        "            salt %s, root digest %s, flags 0x%x\n",
                        d.partitionName.c_str(), ull(d.imageSize), d.dmVerityVersion, d.hashAlgorithm.c_str(),
                        d.dataBlockSize, d.hashBlockSize, ull(d.treeSize), ull(d.treeOffset), d.fecNumRoots,
                        ull(d.fecSize), ull(d.fecOffset), vbmeta::hexString(d.salt).c_str(),
                        vbmeta::hexString(d.digest).c_str(), d.flags);
            break;
        case vbmeta::TagKernelCmdline:
            std::printf("  kernel command line (flags 0x%x): %s\n", d.flags, d.commandLine.c_str());
            break;
        case vbmeta::TagChainPartition:
            std::printf("  chain: partition %s, rollback index location %u, public key sha256 %s\n",
                        d.partitionName.c_str(), d.rollbackIndexLocation, sha256Hex(d.publicKey).c_str());
            break;
        default:
            std::printf("  unknown descriptor tag %llu, %zu bytes\n", ull(d.tag), d.raw.size());
        }
    }
}

// Opens IMAGE read-only, so the descriptor does not leak into child processes, and refuses
// anything that is not a regular file, such as a directory or device. The descriptor is closed on
// that path too.
int runInfo(const CliArgs &a)
{
    const QString path = a.positional.at(0);
    const int fd = ::open(local(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return cliFailed(QStringLiteral("vbmeta: cannot read %1").arg(path));
    }
    const std::uint64_t size = std::uint64_t(st.st_size);
    const vbmeta::ReadAt read = vbmeta::fileReader(fd, 0, size);
    vbmeta::Image image;
    ImageStatus status;
    bool ok = false;
    unsigned char magic[4] = {};
    // If the file starts with the "AVB0" magic, it is parsed as a bare vbmeta image. Otherwise it
    // is read as a partition image whose footer points to the vbmeta.
    if (size >= 4 && read(0, magic, 4) && std::memcmp(magic, "AVB0", 4) == 0) {
        // Files longer than kMaxVbmetaSize have only their first kMaxVbmetaSize bytes read and
        // parsed.
        std::vector<unsigned char> data(std::size_t(std::min<std::uint64_t>(size, vbmeta::kMaxVbmetaSize)));
        ok = read(0, data.data(), data.size()) && vbmeta::parseImage(data.data(), data.size(), image, status);
        if (ok)
            std::printf("%s: vbmeta image\n", local(path).c_str());
    } else {
        vbmeta::Footer footer;
        ok = vbmeta::readFooterImage(read, size, footer, image, status);
        if (ok)
            std::printf("%s: footer version %u.%u, original image size %llu, vbmeta %llu bytes at %llu\n",
                        local(path).c_str(), footer.versionMajor, footer.versionMinor, ull(footer.originalImageSize),
                        ull(footer.vbmetaSize), ull(footer.vbmetaOffset));
    }
    ::close(fd);
    // Whichever way the file was read, a parse failure reports the status message with the path.
    if (!ok)
        return cliFailed(QStringLiteral("%1: %2").arg(path, QString::fromStdString(status.message())));
    printImage(image);
    std::fflush(stdout);
    return CliOk;
}

// Reports each passed check as "ok:" and each mismatch as "MISMATCH:" on standard output. The
// command fails when r.ok() is false, giving the number of mismatches.
int runVerify(const CliArgs &a)
{
    const QString package = a.positional.at(0);
    cliStatus(QStringLiteral("Checking vbmeta of %1").arg(package));
    const VbmetaCheckResult r = checkPackageVbmeta(package);
    // When the package cannot be opened, no check lines are printed, only the error.
    if (!r.opened)
        return cliFailed(QStringLiteral("vbmeta: ") + r.error);
    for (const QString &line : r.passed)
        std::printf("ok: %s\n", line.toLocal8Bit().constData());
    for (const QString &line : r.mismatches)
        std::printf("MISMATCH: %s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    if (!r.ok())
        return cliFailed(QStringLiteral("vbmeta of %1 does not verify: %2 mismatch(es)").arg(package).arg(r.mismatches.size()));
    return cliDone(QStringLiteral("vbmeta of %1 verifies").arg(package));
}

const CliRegistrar registrar(
    QStringLiteral("vbmeta"), QStringLiteral("show or verify verified-boot metadata"),
    QStringLiteral("Usage: imagewright-cli vbmeta info IMAGE\n"
                   "       imagewright-cli vbmeta verify PACKAGE\n\n"
                   "info reads a vbmeta image, or the footer at the end of a partition image and\n"
                   "the vbmeta it points to, checks its signature and prints the header, the key\n"
                   "and every descriptor.\n"
                   "verify checks the vbmeta of an upgrade package: its signature, every hash and\n"
                   "hash tree against the partition it names (an entry NAME.PARTITION, else the\n"
                   "logical partition inside super.PARTITION), the footers of those partitions,\n"
                   "and each chained vbmeta against the key vbmeta chains to. Each mismatch is\n"
                   "named; the exit status is 1 when there is one."),
    {{QStringLiteral("info"), {{QStringLiteral("IMAGE")}}, {}, runInfo},
     {QStringLiteral("verify"), {{QStringLiteral("PACKAGE")}}, {}, runVerify}});

} // namespace
