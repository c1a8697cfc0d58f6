#pragma once
// Texts that do not fit their place: item views elide them in the middle
// (the start and the end of a package or class name tell most) and show the
// whole text as a tooltip; combo boxes show their whole current text as
// their tooltip and elide their list's entries in the middle.

class QWidget;

// For every item view and combo box below root.
void showWholeTexts(QWidget *root);
