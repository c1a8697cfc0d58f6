/*
 * Loads a boot animation from a folder, parsing desc.txt into a list of parts with loop counts and
 * sub-folders, loading each part's images as rotated frames capped in size, then plays them into a
 * QLabel on a QTimer. The order is loadAnimation (which resets, parses and loads frames), then
 * startAnimation (which rewinds every part and starts the timer at 1000/fps ms), then one
 * updateAnimation per tick, which walks partList through current, frameIndex and loopsPlayed.
 * Loading first stops the timer through resetAnimation, so a tick never sees a half-built part
 * list.
 */
#include "animationcontroller.h"

#include "core/runlog.h"
#include "imageformats/bootanimdesc.h"
#include "messageboxes.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTransform>

#include <algorithm>

AnimationController::AnimationController(QWidget *owner, QLabel *display, QObject *parent)
    : QObject(parent)
    , owner(owner)
    , display(display)
{
    if (display) {
        display->setScaledContents(true);
        display->setAlignment(Qt::AlignCenter);
    }
    // Each timeout shows one frame.
    connect(&timer, &QTimer::timeout, this, &AnimationController::updateAnimation);
}

void AnimationController::resetAnimation()
{
    stopAnimation();
    partList.clear();
    // Back to 1 so the timer interval never divides by zero before a desc.txt is parsed.
    framesPerSecond = 1;
    current = 0;
    lastShown.clear();
}

bool AnimationController::loadAnimation(const QString &folderGiven)
{
    resetAnimation();
    const QString folder = folderGiven.isEmpty() ? QString::fromLatin1(kBootAnimationFolder) : folderGiven;
    // A missing folder is not an error: the list stays empty, so startAnimation later returns 0
    // and never starts the timer.
    if (!QFileInfo(folder).isDir()) {
        logInfo(QStringLiteral("%1 is not exsit").arg(folder));
        if (display)
            display->clear();
        return true;
    }
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Negative codes come from parseDescFile; any count of parts of 0 or more goes on to loading
    // frames.
    switch (parseDescFile(base + QStringLiteral("desc.txt"))) {
    case -1:
        errorBox(owner, tr("Error"), tr("Unable to open animation config file desc.txt!"));
        return false;
    case -2:
        errorBox(owner, tr("Error"), tr("The content of animation config file desc.txt isn't correct!"));
        return false;
    case -3:
        errorBox(owner, tr("Error"), tr("the FPS can't be equal to zero!"));
        return false;
    default:
        break;
    }
    for (Part &part : partList) {
        const QString partFolder = base + part.folder;
        if (loadPartFrames(partFolder, part) == 0) {
            // The parts loaded so far stay; playback passes over the rest.
            errorBox(owner, tr("Error"), tr("Unable to get image in the directory \"%1\"!").arg(partFolder));
            return false;
        }
    }
    return true;
}

int AnimationController::parseDescFile(const QString &descPath)
{
    QFile file(descPath);
    if (!file.open(QIODevice::ReadOnly)) {
        errorBox(owner, tr("Error"), tr("Unable to open desc.txt!"));
        return -1;
    }
    // One byte past the limit is enough to tell an oversized file.
    const QByteArray text = file.read(qint64(kBootAnimationDescMaxBytes) + 1);
    BootAnimationDesc desc;
    std::string why;
    const int result = parseBootAnimationDesc(std::string_view(text.constData(), std::size_t(text.size())), desc, &why);
    if (result < 0) {
        logWarning(QStringLiteral("%1: %2").arg(descPath, QString::fromStdString(why)));
        return result;
    }
    // Only reached on success, so a failed parse leaves the reset values.
    framesPerSecond = desc.fps;
    for (const BootAnimationPart &p : desc.parts) {
        Part part;
        part.loopCount = p.loopCount;
        part.folder = QString::fromStdString(p.folder);
        partList.append(part);
    }
    return result;
}

int AnimationController::loadPartFrames(const QString &folder, Part &part)
{
    // Hidden files are listed too; files that are not images are skipped when read.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Plain text order of the names, as the frames are numbered.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    // A fixed fallback size is used when there is no display or it has not been laid out yet.
    const QSize fit = display && display->width() > 0 && display->height() > 0 ? display->size() : QSize(601, 422);
    for (const QString &name : names) {
        // Tested before reading, so files skipped below do not count toward the cap.
        if (part.frames.size() >= kMaxFramesPerPart) {
            logWarning(QStringLiteral("%1: more than %2 frames, the rest are left out").arg(folder).arg(kMaxFramesPerPart));
            break;
        }
        const QString path = folder + QLatin1Char('/') + name;
        QImageReader reader(path);
        // Reads only the header, so oversized images are refused before decoding; an unknown size
        // falls through to read().
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kMaxFrameSide || size.height() > kMaxFrameSide)) {
            logWarning(QStringLiteral("Skipped frame %1: %2 by %3 pixels").arg(path).arg(size.width()).arg(size.height()));
            continue;
        }
        QImage image = reader.read();
        if (image.isNull()) {
            logInfo(QStringLiteral("Skipped %1: not an image").arg(path));
            continue;
        }
        // Rotating by 270 swaps width and height, so the fit test below compares the upright
        // frame.
        image = image.transformed(QTransform().rotate(270));
        // The label stretches every frame to its own size; keeping the frame
        // at that size keeps a long animation's memory small.
        if (image.width() > fit.width() || image.height() > fit.height())
            image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        part.frames.append({name, image});
    }
    return int(part.frames.size());
}

int AnimationController::startAnimation()
{
    // Stopping first keeps a restart from running on with the old interval.
    timer.stop();
    current = 0;
    int total = 0;
    for (Part &part : partList) {
        part.frameIndex = 0;
        part.loopsPlayed = 0;
        total += int(part.frames.size());
    }
    // Integer division: 30 fps gives a 33 ms interval.
    if (total > 0)
        timer.start(1000 / std::max(framesPerSecond, 1));
    return total;
}

bool AnimationController::stopAnimation()
{
    const bool wasRunning = timer.isActive();
    timer.stop();
    return wasRunning;
}

void AnimationController::skipPartsWithoutFrames()
{
    while (current < partList.size() && partList.at(current).frames.isEmpty())
        ++current;
}

void AnimationController::updateAnimation()
{
    // Also covers a first part that has no frames.
    skipPartsWithoutFrames();
    if (current >= partList.size()) {
        timer.stop();
        return;
    }
    Part &part = partList[current];
    // at() stays in range: the skip above leaves a part with frames, and frameIndex is reset
    // whenever it reaches the end.
    const Frame &frame = part.frames.at(part.frameIndex);
    if (display)
        display->setPixmap(QPixmap::fromImage(frame.image));
    lastShown = part.folder + QLatin1Char('/') + frame.name;
    ++part.frameIndex;
    bool finished = false;
    // With loopCount 2 and 3 frames, the third frame makes loopsPlayed 1 and rewinds, and the
    // sixth makes it 2 and finishes; with 0 loopsPlayed never grows and the part rewinds forever.
    if (part.frameIndex >= part.frames.size()) {
        if (part.loopCount != 0)
            ++part.loopsPlayed;
        if (part.loopCount != 0 && part.loopsPlayed >= part.loopCount)
            finished = true;
        else
            part.frameIndex = 0;
    }
    if (finished) {
        ++current;
        skipPartsWithoutFrames();
        if (current >= partList.size())
            timer.stop(); // the last frame stays on screen
    }
}
