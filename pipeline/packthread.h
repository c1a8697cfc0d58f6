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
//
// An image whose inputs did not change since it was made (the unpack's
// record, pipeline/partitioninputs.h) is not rebuilt: it goes into the
// package byte for byte as the package carried it. When the device-tree
// description changed since the DTB was made, the run generates the DTB
// first, so the package and its boot images carry what the description says.

#include "pipeline/packoptions.h"
#include "pipeline/runprogress.h"

struct PartitionBuild;

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class PackThread : public QThread
{
    Q_OBJECT

public:
    // What to rebuild and how comes in one value, made by makePackOptions.
    PackThread(const QString &outputPath, const PackOptions &options, QObject *parent = nullptr);

    QString outputPath() const { return output; }

    // The current stage and how far it is, read by the front ends; cancel()
    // on it stops the run at the next safe point: no output is written (an
    // older package under the name stays as it was) and RunCancelled() ends
    // the run instead of an error or PackSuccess(). Each status text begins
    // a stage.
    RunProgress progress;

signals:
    void SendProgress(int iProc);
    void PackMedia();
    void SendErrorMessage(const QString &strTip);
    void SendPackMessage(const QString &strMessage);
    void PackSuccess();
    // The run stopped at a cancel, after logging "cancelled".
    void RunCancelled();

protected:
    void run() override;

private:
    bool fail(const QString &text);
    // Whether the partition's image is carried over as it is: its inputs
    // did not change since it was made ("<image> unchanged, kept as is").
    bool keptAsIs(const QString &name, const PartitionBuild &build);
    static QString mediaLabel();
    // Generates the DTB first when the device-tree description changed
    // since it was made; a failure ends the run with the reason.
    bool deviceTreeStep();
    // True once a cancel was asked; the first time it logs "cancelled" and
    // emits RunCancelled().
    bool cancelled();
    bool applySystemPatch();
    // Builds the partition images of the depth that were not carried over,
    // side by side; the first failure ends the run with its text.
    bool partitionSteps();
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
    // While partitionSteps runs: true once a build beside this one failed
    // (or a cancel came), so a waiting image maker is stopped.
    std::function<bool()> buildsStopping;
    // An image maker was killed before it finished.
    std::atomic<bool> stoppedMaker{false};
};
