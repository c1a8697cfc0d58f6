#pragma once
// System APK page (pages/page_systemapk.cpp): the apks of the unpacked system
// partition.

// What the page keeps between its slots (the apk list and its model). Only
// page_systemapk.cpp touches it; the frame calls reset() at the start of
// each unpack.
struct SystemApkPageState
{
    void reset();
};
