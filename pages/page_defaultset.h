#pragma once
// Default Set page (pages/page_defaultset.cpp): the defaults a freshly reset
// device starts with, stored in build.prop and in the decoded settings and
// browser apks.

#include <QStringList>

// What the page keeps between its slots. Only page_defaultset.cpp touches
// it; the frame calls reset() at the start of each unpack.
struct DefaultSetPageState
{
    // The input methods the system's apks offer ("package/service"), made
    // again on every load.
    QStringList inputMethods;

    void reset();
};
