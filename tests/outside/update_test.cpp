// The update library (libUpdate.so, loaded as the program loads it) against a
// local HTTP server: only a download whose size, SHA-256 and signature are
// the released ones is kept as Imagewright.zip.

#include "core/outsidelibrary.h"
#include "outside/update/update.h"
#include "testsupport.h"
#include "updatefixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

// The library, loaded for one test.
struct UpdateLibrary
{
    // Loads the library the way the program does and resolves its three entry points. A failed
    // load is recorded but does not stop the test: QLibrary::resolve then returns null, so run may
    // be null. Tests that call run guard it with ASSERT_NE first.
    UpdateLibrary()
    {
        EXPECT_TRUE(loadOutsideLibrary(library, QStringLiteral("Update"))) << library.errorString().toStdString();
        run = reinterpret_cast<NewTestFtpUpdate_fn>(library.resolve("NewTestFtpUpdate"));
        lastError = reinterpret_cast<update_last_error_fn>(library.resolve("update_last_error"));
        setProgress = reinterpret_cast<update_set_progress_fn>(library.resolve("update_set_progress"));
    }
    // Each case builds its own UpdateLibrary, so the library is loaded once per case and unloaded
    // when the case's scope ends.
    ~UpdateLibrary() { library.unload(); }
    QLibrary library;
    NewTestFtpUpdate_fn run = nullptr;
    update_last_error_fn lastError = nullptr;
    update_set_progress_fn setProgress = nullptr;
};

// Proxies of the environment must not take the loopback requests elsewhere.
void withoutProxies()
{
    // Both spellings of each variable are cleared, because a downloader may read either one.
    // Otherwise a proxy could take requests meant for the local server.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "all_proxy",
                             "ALL_PROXY"})
        qunsetenv(name);
}

} // namespace

TEST(Update, KeepsOnlyAVerifiedDownload)
{
    withoutProxies();
    // Only release's public key is ever configured. stranger signs the "wrong signature" case, so
    // that signature is well-formed but does not verify against the configured key.
    const UpdateKey release = makeUpdateKey();
    const UpdateKey stranger = makeUpdateKey();
    ASSERT_FALSE(release.publicPem.isEmpty());
    // 300 * 1024 = 307200 bytes, so n below is 307200.
    const QByteArray archive = patternBytes(300 * 1024, 7);
    const QByteArray digest = sha256Hex(archive);
    // A real SHA-256 of other content: the manifest stays well-formed while the digest no longer
    // matches the served bytes.
    const QByteArray otherDigest = sha256Hex(archive + "x");

    QTemporaryDir served;
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("new.zip")), archive));
    UpdateServer server(served.path());
    ASSERT_TRUE(server.isRunning()) << "python3 must run tests/common/update_server.py";

    // size and digest are what the manifest claims, and signer's private key signs them.
    // unreachable replaces the manifest URL with one nobody answers. expected is the return code
    // of run, where 0 means the archive was kept.
    struct Case
    {
        const char *what;
        QString archiveUrl; // relative to the manifest
        qint64 size;
        QByteArray digest;
        const UpdateKey *signer;
        bool unreachable;
        int expected;
    };
    const qint64 n = archive.size();
    // The last three columns decide the stage that must fail. A bad scheme or a claimed size of
    // qint64(3) << 30 = 3221225472 bytes fails as UPDATE_E_MANIFEST. A short or missing body fails
    // as UPDATE_E_DOWNLOAD. Any mismatch between the bytes and a claim fails as UPDATE_E_VERIFY,
    // for example n - 1 = 307199 against 307200 bytes served.
    const Case cases[] = {
        {"good signed archive", "new.zip", n, digest, &release, false, 0},
        {"wrong digest", "new.zip", n, otherDigest, &release, false, UPDATE_E_VERIFY},
        {"wrong signature", "new.zip", n, digest, &stranger, false, UPDATE_E_VERIFY},
        {"truncated download", "new.zip?cut=1000", n, digest, &release, false, UPDATE_E_DOWNLOAD},
        {"oversized download", "new.zip?extra=4096", n, digest, &release, false, UPDATE_E_VERIFY},
        {"size smaller than the archive", "new.zip", n - 1, digest, &release, false, UPDATE_E_VERIFY},
        {"archive missing on the server", "gone.zip", n, digest, &release, false, UPDATE_E_DOWNLOAD},
        {"archive of a refused scheme", "file:///etc/passwd", n, digest, &release, false, UPDATE_E_MANIFEST},
        {"size above the limit", "new.zip", qint64(3) << 30, digest, &release, false, UPDATE_E_MANIFEST},
        {"unreachable server", "new.zip", n, digest, &release, true, UPDATE_E_DOWNLOAD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        // The case's index in cases makes each manifest name distinct, for example manifest-3.json
        // for the truncated download, so no case reads another case's manifest.
        const QString manifestName = QStringLiteral("manifest-%1.json").arg(&c - cases);
        ASSERT_TRUE(writeFile(served.filePath(manifestName),
                              updateManifest(c.archiveUrl, c.size, c.digest,
                                             signUpdate(c.signer->privatePem, c.size, c.digest))));
        // The trusted key stays release's in every case. Only the manifest location changes for
        // the unreachable server.
        useUpdateSource(c.unreachable ? unreachableUrl() : server.url(manifestName), release.publicPem);
        // An archive of an earlier run never passes for this one.
        ASSERT_TRUE(writeFile(QStringLiteral("Imagewright.zip"), "an older download"));

        // Loaded only after this case's configuration and stale archive are in place.
        UpdateLibrary update;
        ASSERT_NE(update.run, nullptr);
        const int rc = update.run();
        EXPECT_EQ(rc, c.expected) << update.lastError();
        // On success the stale file is replaced byte for byte and the error text is empty. On any
        // failure the stale file must be gone too, not left for the caller to take as new.
        if (c.expected == 0) {
            EXPECT_EQ(readFile(QStringLiteral("Imagewright.zip")), archive);
            EXPECT_STREQ(update.lastError(), "");
        } else {
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Imagewright.zip")));
            EXPECT_STRNE(update.lastError(), "");
        }
        // No temporary file is left beside it either way.
        EXPECT_EQ(QDir(ws.path()).entryList({QStringLiteral("Imagewright.zip*"), QStringLiteral(".iwtmp-*")}, QDir::Files | QDir::Hidden).size(),
                  c.expected == 0 ? 1 : 0);
    }
}

TEST(Update, RefusesWithoutSourceOrKeyAndReportsProgress)
{
    withoutProxies();
    const UpdateKey release = makeUpdateKey();
    // 2 MiB = 2097152 bytes. This is large enough for the callback to see partial progress before
    // the end.
    const QByteArray archive = patternBytes(2 * 1024 * 1024, 3);
    QTemporaryDir served;
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("new.zip")), archive));
    const QByteArray digest = sha256Hex(archive);
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("manifest.json")),
                          updateManifest(QStringLiteral("new.zip"), archive.size(), digest,
                                         signUpdate(release.privatePem, archive.size(), digest))));
    UpdateServer server(served.path());
    ASSERT_TRUE(server.isRunning());

    {
        // The workspace's default configuration has no update source. The error text must name the
        // UpdateUrl setting.
        SCOPED_TRACE("the shipped configuration names no source");
        TempWorkspace ws;
        UpdateLibrary update;
        EXPECT_EQ(update.run(), UPDATE_E_CONFIG);
        EXPECT_NE(QString::fromLocal8Bit(update.lastError()).indexOf(QStringLiteral("UpdateUrl")), -1);
    }
    {
        // A key that does not parse is a configuration error. It is refused before anything is
        // written.
        SCOPED_TRACE("a public key that is not one");
        TempWorkspace ws;
        useUpdateSource(server.url(QStringLiteral("manifest.json")), "not a key");
        UpdateLibrary update;
        EXPECT_EQ(update.run(), UPDATE_E_CONFIG);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Imagewright.zip")));
    }

    struct Progress
    {
        // -1 distinguishes "never called" from a report of zero bytes.
        long long lastReceived = -1;
        long long total = 0;
        bool stop = false;
    };
    // A non-zero return asks the library to stop. It is returned only once some bytes have
    // arrived, so the cancel happens mid-download, after total is known.
    const auto report = [](void *context, long long received, long long total) -> int {
        auto *p = static_cast<Progress *>(context);
        p->lastReceived = received;
        p->total = total;
        return p->stop && received > 0 ? 1 : 0;
    };
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped by the callback" : "progress to the end");
        TempWorkspace ws;
        useUpdateSource(server.url(QStringLiteral("manifest.json")), release.publicPem);
        UpdateLibrary update;
        Progress progress;
        progress.stop = stop;
        update.setProgress(report, &progress);
        const int rc = update.run();
        // update is declared before progress, so progress is destroyed first. Clearing the
        // callback leaves the library no pointer to it.
        update.setProgress(nullptr, nullptr);
        EXPECT_EQ(rc, stop ? UPDATE_E_CANCELLED : 0) << update.lastError();
        // total must be the archive size both when the download runs to the end and when it is
        // stopped.
        EXPECT_EQ(progress.total, archive.size());
        if (!stop) {
            // Only an uninterrupted run must report the full size as its last received count.
            EXPECT_EQ(progress.lastReceived, archive.size());
        }
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("Imagewright.zip")), !stop);
    }
}

// The maker's signing script writes a manifest the library accepts.
TEST(Update, SignScriptMakesAManifestTheLibraryAccepts)
{
    withoutProxies();
    // The signing script needs openssl. Without it the test stops here.
    ASSERT_TOOL(openssl, "openssl");
    const UpdateKey release = makeUpdateKey();
    QTemporaryDir served;
    const QByteArray archive = patternBytes(70000, 11);
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("Imagewright-2.0.11.zip")), archive));
    QTemporaryDir keys;
    ASSERT_TRUE(writeFile(keys.filePath(QStringLiteral("release.pem")), release.privatePem));

    QProcess sign;
    sign.setStandardOutputFile(served.filePath(QStringLiteral("manifest.json")));
    // The script's standard output becomes the manifest. Its arguments are the archive, the
    // private key and a version newer than the running one.
    sign.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/sign-update"),
                                        served.filePath(QStringLiteral("Imagewright-2.0.11.zip")),
                                        keys.filePath(QStringLiteral("release.pem")), QString::fromLatin1(kNewerUpdateVersion)});
    // False on a start failure or after 30 s, in either case before any exit code is read.
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();

    UpdateServer server(served.path());
    ASSERT_TRUE(server.isRunning());
    TempWorkspace ws;
    useUpdateSource(server.url(QStringLiteral("manifest.json")), release.publicPem);
    UpdateLibrary update;
    EXPECT_EQ(update.run(), 0) << update.lastError();
    EXPECT_EQ(readFile(QStringLiteral("Imagewright.zip")), archive);
}

TEST(Update, TheSignedVersionMustBeNewerThanTheRunningOne)
{
    withoutProxies();
    const UpdateKey release = makeUpdateKey();
    const QByteArray archive = patternBytes(4096, 5);
    const QByteArray digest = sha256Hex(archive);
    const qint64 n = archive.size();
    QTemporaryDir served;
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("new.zip")), archive));
    UpdateServer server(served.path());
    ASSERT_TRUE(server.isRunning());
    // Signatures below cover size, digest and a version string. The last argument of
    // updateManifest is the version the manifest claims.
    const QByteArray running = IMAGEWRIGHT_VERSION;
    // Built by hand so the manifest has no version field at all, while its signature covers an
    // empty version.
    const QByteArray noVersion = "{\"archive\": \"new.zip\", \"size\": " + QByteArray::number(n) + ", \"sha256\": \""
                                 + digest + "\", \"signature\": \"" + signUpdate(release.privatePem, n, digest, "") + "\"}";
    const struct
    {
        const char *what;
        QByteArray manifest;
        int expected;
    } cases[] = {
        {"the running version again", updateManifest("new.zip", n, digest, signUpdate(release.privatePem, n, digest, running), running),
         UPDATE_E_NOT_NEWER},
        {"an older release", updateManifest("new.zip", n, digest, signUpdate(release.privatePem, n, digest, "1.9"), "1.9"),
         UPDATE_E_NOT_NEWER},
        // An older signed release relabelled as a newer one.
        {"a version that was not signed", updateManifest("new.zip", n, digest, signUpdate(release.privatePem, n, digest, "1.9")),
         UPDATE_E_VERIFY},
        {"no version at all", noVersion, UPDATE_E_MANIFEST},
        {"a newer release", updateManifest("new.zip", n, digest, signUpdate(release.privatePem, n, digest, running + ".1"), running + ".1"),
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        // Distinct names v-0.json to v-4.json keep each case on its own manifest.
        const QString name = QStringLiteral("v-%1.json").arg(&c - cases);
        ASSERT_TRUE(writeFile(served.filePath(name), c.manifest));
        useUpdateSource(server.url(name), release.publicPem);
        UpdateLibrary update;
        ASSERT_NE(update.run, nullptr);
        EXPECT_EQ(update.run(), c.expected) << update.lastError();
        // The archive is written only when run succeeds, and never when the version check refuses
        // it.
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("Imagewright.zip")), c.expected == 0);
    }
}
