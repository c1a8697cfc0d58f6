#pragma once
// Helpers for the Android backend tests.

#include "android/samplesystem.h"

#include <QByteArray>
#include <QString>

// The run log of the current TempWorkspace so far.
QString runLogText();

// Writes ./tmp/level2/system/build.prop of the current workspace and records
// the roots (initApkInfo).
void writeBuildProp(const QByteArray &content);

// The sample apks, built once per build tree; empty (with a test failure
// added) when they cannot be built.
QString sampleApkFolder();

// Lays out ./tmp/level2/system of the current workspace with the sample apks
// and records the roots. False (with a failure added) when that fails.
bool makeSampleSystem(const SampleSystemOptions &options);
