#pragma once
// The workspace: the writable folder every relative path (./tmp, ./res, ./log,
// ./security, ./translations, ./Manual) is resolved against.

#include <QString>

// Where the read-only resources of this installation are: the program's own
// folder when it holds res/ (a build tree or a portable copy), otherwise the
// installed data folder next to it (../share/imagewright).
QString installedResourceDir();

// The workspace to use: the current folder when it holds res/, otherwise the
// user's data folder (~/.local/share/imagewright).
QString chooseWorkspace();

// Creates the workspace when missing, copies in every resource file it lacks
// (res/, translations/, Manual/; files the user changed are kept) and makes it
// the current folder. Returns false when it cannot be used.
bool enterWorkspace(const QString &workspace, const QString &resourceDir);

// chooseWorkspace() and enterWorkspace() in one call, for the program and the
// command-line companion; an explicit folder overrides the choice.
bool setUpWorkspace(const QString &explicitWorkspace = QString());
