#pragma once
// The About box: the program's name and version, what it is, and the
// libraries and programs it uses with their licences.

class QWidget;

// Shows the box modally over parent.
void showAboutBox(QWidget *parent);
