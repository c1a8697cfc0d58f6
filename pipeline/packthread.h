#pragma once
// PackThread: the worker that turns the work tree back into an upgrade
// package.
//
// It rebuilds only the second-level partitions whose areas are in its depth,
// in a fixed order, writes each rebuilt image over its first-level file in
// ./tmp/level1/, lists new partitions in the image list, and finally packs
// ./tmp/level1/ into the output package and checks it. Status texts go out
// with SendPackMessage, the first failure with SendErrorMessage (which ends
// the run), a good run ends with PackSuccess().
//
// Every image is built beside its first-level file and renamed over it only
// when complete, and the package library writes the output the same way, so a
// failed run never leaves a half-written image or package behind.

#include "pipeline/packoptions.h"

#include <QString>
#include <QThread>

class PackThread : public QThread
{
    Q_OBJECT

public:
    // What to rebuild and how comes in one value, made by makePackOptions.
    PackThread(const QString &outputPath, const PackOptions &options, QObject *parent = nullptr);

    QString outputPath() const { return output; }

signals:
    void SendProgress(int iProc);
    void PackMedia();
    void SendErrorMessage(const QString &strTip);
    void SendPackMessage(const QString &strMessage);
    void PackSuccess();

protected:
    void run() override;

private:
    bool fail(const QString &text);
    bool applySystemPatch();
    bool vbmetaStep();
    bool systemStep();
    bool dataStep();
    bool mediaStep();
    bool logoStep();
    bool bootImageStep(bool recovery);
    bool finalStep(const QString &imageListPath);
    // Runs the ext4 image maker for one partition and checks what it left.
    bool makeExt4Image(const QString &maker, const QString &mountPoint, int sizeMb, const QString &imageName,
                       const QString &folder, int timeoutMs, const QString &resultLogFormat);

    QString output;
    PackOptions opts;
};
