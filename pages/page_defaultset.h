#pragma once
// Default Set page (pages/page_defaultset.cpp): the defaults a freshly reset
// device starts with, stored in build.prop and in the decoded settings and
// browser apks.

// What the page keeps between its slots (the values it loaded, so that an
// edit writes only what changed). Only page_defaultset.cpp touches it; the
// frame calls reset() at the start of each unpack.
struct DefaultSetPageState
{
    void reset();
};
