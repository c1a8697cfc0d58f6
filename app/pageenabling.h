#pragma once
// Which controls of the main window an unpack makes usable, step by step.
// The unpack worker reports each completed step as a ShowLevel
// (pipeline/showlevel.h) with ShowWidgets(level, tabInsideShow);
// handleShowWidgets looks the step up here and enables what it names. Tabs
// are indexes of the main tab widget (0 "Product Info" .. 8 "Data&&Media";
// 9 is the DDR tab, taken out at start-up, so enabling it changes nothing);
// widgets and actions are object names; image tabs are indexes of the
// Product Info page's inner tab widget imageConfig.
//
// The same table says what an unpack takes away again: every control it can
// hand out is disabled at start-up and at the start of each unpack, so one
// package never inherits what another one made usable.

#include <QList>
#include <QString>
#include <QStringList>

struct PageEnabling
{
    QList<int> tabs;
    QStringList enableWidgets;
    QStringList disableWidgets;
    QStringList enableActions;
    QList<int> imageTabs;
};

// What the step reported as (level, tabInsideShow) makes usable; nothing for
// a level that is not a ShowLevel.
PageEnabling pageEnablingFor(int level, int tabInsideShow);

// The controls, besides the tabs, that an unpack hands out: every widget and
// action of the table above, the Data&&Media controls that page enables as
// it loads its partitions, and the spare WifiConfig_Btn, which nothing
// enables.
struct UnpackControls
{
    QStringList widgets;
    QStringList actions;
};
const UnpackControls &unpackControls();
