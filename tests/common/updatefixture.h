#pragma once
// Fixtures for the self-upgrade: release key pairs made by the test, signed
// manifests, and a local HTTP server (update_server.py) on 127.0.0.1.

#include <QByteArray>
#include <QProcess>
#include <QString>

struct UpdateKey
{
    QByteArray privatePem; // Ed25519, PKCS#8
    QByteArray publicPem;
};
UpdateKey makeUpdateKey();

// A version newer than any this tree builds.
inline const QByteArray kNewerUpdateVersion = "9999.0.1";

// The base64 signature of the statement a release signs:
// "imagewright-update-v2\n" + version + "\n" + size + "\n" + sha256 (lower-case hex) + "\n".
QByteArray signUpdate(const QByteArray &privatePem, qint64 size, const QByteArray &sha256Hex,
                      const QByteArray &version = kNewerUpdateVersion);

// The lower-case hex SHA-256 of bytes.
QByteArray sha256Hex(const QByteArray &bytes);

// A manifest naming archive with these fields.
QByteArray updateManifest(const QString &archive, qint64 size, const QByteArray &sha256Hex,
                          const QByteArray &signatureBase64, const QByteArray &version = kNewerUpdateVersion);

// Serves the files of a folder until it goes; isRunning() is false when
// python3 or the script could not start.
class UpdateServer
{
public:
    explicit UpdateServer(const QString &folder);
    ~UpdateServer();
    bool isRunning() const { return port > 0; }
    QString url(const QString &name) const;

private:
    QProcess process;
    int port = 0;
};

// Points the current workspace's update at manifestUrl ("UpdateUrl" in
// res/ConfigItem.xml) and its release key at publicPem (res/update_public.pem).
void useUpdateSource(const QString &manifestUrl, const QByteArray &publicPem);

// A loopback address nothing listens on.
QString unreachableUrl();
