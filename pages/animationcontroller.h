#pragma once
// The boot animation player of the Product Info page: loads the extracted
// animation (desc.txt and one folder of frames per part) and plays it in a
// label on a timer.
//
// Playback follows desc.txt: each part shows its frames in order, a part
// with a count plays that many times, a part with count 0 forever (later
// parts are then never reached), and after the last part the last frame
// stays on screen. A part left without frames (a load that failed on it) is
// passed over, so no frame of it is ever asked for.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

class AnimationController : public QObject
{
    Q_OBJECT

public:
    struct Frame
    {
        QString name; // the file's name within its part folder
        QImage image; // turned upright and fitted to the display
    };
    struct Part
    {
        int loopCount = 0; // 0: endless
        QString folder;
        QList<Frame> frames; // ascending by name
        int frameIndex = 0;
        int loopsPlayed = 0;
    };

    // owner parents the message boxes; display shows the frames.
    AnimationController(QWidget *owner, QLabel *display, QObject *parent = nullptr);

    void resetAnimation();
    // Loads the animation extracted in folder (the work tree's
    // kBootAnimationFolder, pipeline/worktree.h, unless given). True when there is something to play or nothing to load.
    bool loadAnimation(const QString &folder = QString());
    // Reads desc.txt into the part list: the number of parts, -1 when it
    // cannot be read, -2 when its content is wrong, -3 for 0 frames per second.
    int parseDescFile(const QString &descPath);
    // Adds the images in folder to part's frames; returns their count.
    int loadPartFrames(const QString &folder, Part &part);
    // From the first frame of the first part; returns the total frame count.
    int startAnimation();
    // Returns whether it was playing.
    bool stopAnimation();

    const QList<Part> &parts() const { return partList; }
    int currentPart() const { return current; }
    int fps() const { return framesPerSecond; }
    bool isRunning() const { return timer.isActive(); }
    int interval() const { return timer.interval(); }
    // "folder/name" of the frame last shown, empty before the first.
    QString shownFrame() const { return lastShown; }

    // Frames above this count in one part are left out (logged).
    static constexpr int kMaxFramesPerPart = 1000;
    // Frame files larger than this on a side are skipped (logged).
    static constexpr int kMaxFrameSide = 8192;

public slots:
    void updateAnimation();

private:
    void skipPartsWithoutFrames();

    QWidget *owner;
    QLabel *display;
    QList<Part> partList;
    int current = 0;
    int framesPerSecond = 1;
    QTimer timer;
    QString lastShown;
};
