#pragma once
// UnpackThread: the worker that turns an upgrade package into the work tree.
//
// It deletes the previous work tree, extracts the first level with the
// package library, then, in a fixed order and only for the areas of its depth,
// unpacks partitions to the second level and asks its front end to load the
// matching page. Progress goes out as status texts, the first failure as an
// error text, the end of a good run as UnpackSuccess().
//
// The main window connects every signal with Qt::BlockingQueuedConnection, so
// each page is loaded (and each error box closed) before the run goes on; the
// command-line companion connects them directly to console printers. The
// thread touches nothing of its front end but its signals.
//
// The package is checked whole before anything else; the new tree is made
// while the previous one waits beside it (pipeline/worktree.h), and takes its
// place only when every step succeeded. The pages are loaded from the new tree
// after that (WorkTreeReplaced(), then the page signals in step order), so a
// refused or failed unpack leaves the previous tree, and the pages showing it,
// as they were.

#include "pipeline/runprogress.h"
#include "pipeline/showlevel.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>
#include <vector>

class UnpackThread : public QThread
{
    Q_OBJECT

public:
    explicit UnpackThread(QObject *parent = nullptr);

    // Set before start(): the package, in the local 8-bit encoding (any
    // length), and a copy of the unpack depth (an OR of the DEPTH_ flags).
    QByteArray packagePath;
    int depth = 0;
    // System apks decoded side by side: 0 one per processor, 1 one after
    // the other (see decodeAllApks).
    int apkJobs = 0;

    // The current stage and how far it is, read by the front ends; cancel()
    // on it stops the run at the next safe point (RunCancelled() then ends
    // the run instead of an error or UnpackSuccess()). Each status text
    // begins a stage.
    RunProgress progress;

signals:
    void SendProgress(int iProc);
    void UnpackDone();
    void SendErrorMessage(const QString &strTip);
    void SendUnpackMessage(const QString &strMessage);
    void unpackAllApks();
    void LoadAnimation();
    void loadDefaultValue();
    void loadSystemimgValue(int iSystemSize);
    void loadLogo();
    // 0 the partition was extracted, 1 the package has none, 2 extraction failed.
    void loadMedia(int iRes);
    void loadData(int iRes);
    void loadCus(int iRes);
    void loadDtd();
    void loadPartTable();
    void LoadApks();
    void UnpackSuccess();
    // A completed step: level is a ShowLevel (pipeline/showlevel.h).
    void ShowWidgets(int ShowLevel, int TabInsideShow);
    void ShowWidgets(int ShowLevel);
    void loadKeyUI();
    void loadDDR();
    void WifiConfigEnable(bool bEnable);
    void LoadDefaultWallpaper();
    // The new tree replaced the previous one: the pages are reset before
    // they are loaded from it.
    void WorkTreeReplaced();
    // The run stopped at a cancel, after logging "cancelled".
    void RunCancelled();

protected:
    void run() override;

private:
    // Each step returns false after logging why; run() turns that into the
    // step's error text.
    bool fail(const QString &text);
    bool checkPackage(const QString &package);
    bool unpackSteps(const QString &package);
    // A page load, sent once the new tree has replaced the previous one.
    void later(std::function<void()> pageLoad);
    std::vector<std::function<void()>> pageLoads;
    // True once a cancel was asked; the first time it logs "cancelled" and
    // emits RunCancelled().
    bool cancelled();
    void showWidgets(ShowLevel level, int tabInsideShow);
    bool prepareWorkTree();
    // Unpacks the partitions of the depth side by side and queues their
    // page loads in step order; false (after the error) when one failed.
    bool partitionSteps();
    bool unpackFirstLevel();
    int mediaStep();
    int dataStep();
    bool logoStep();
    bool ramdiskStep(const QString &folder, const QString &imageName);
    bool systemStep();
    void bootAnimationStep();
    bool apkStep();
    // Copies the tree of a sparse image into a folder, reading the image in
    // place (logging extractingLog and showing extractingText meanwhile);
    // rawSize gets the length of the raw image it describes.
    // base and length: the image is the length bytes at base of the file (0:
    // all of it).
    enum class ExtResult { Ok, ConversionFailed, NoFilesystem, WriteFailed, Cancelled };
    ExtResult extractExtImage(const QString &sparsePath, const QString &folder, const QString &extractingLog,
                              const QString &extractingText, qint64 *rawSize, quint64 base = 0, quint64 length = 0);
    // The system step with what follows it (apk list, boot animation), as a
    // step of a side-by-side group.
    bool systemGroupStep();
    // The end of the system step: the error of a failed conversion, the size.
    bool systemExtracted(ExtResult result, qint64 rawSize);
    // Where the package holds the system image, when the system step reads
    // it there (beside the first level being written) instead of from
    // tmp/level1.
    struct PackageEntryWindow
    {
        quint64 offset = 0;
        quint64 size = 0;
    };
    std::optional<PackageEntryWindow> systemInPackage;
    bool systemDone = false;

    int systemSize = 0; // MiB, measured by the system step
};
