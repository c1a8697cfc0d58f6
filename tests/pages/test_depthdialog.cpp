// The depth dialog: which boxes a choice ticks, the depth OK gives, and the
// log lines of the choices.

#include "core/runlog.h"
#include "pipeline/depth.h"
#include "pages/customizitemdlg.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// Looks a check box up by object name. A missing name is reported as a test failure that names the
// box, and nullptr is then returned to the caller.
QCheckBox *box(CustomizItemDlg &dialog, const char *name)
{
    auto *b = dialog.findChild<QCheckBox *>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// Clicks OK by its object name, which runs the dialog's own accept handling, so depth() and
// result() can be read afterwards.
void pressOk(CustomizItemDlg &dialog)
{
    dialog.findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->click();
}

// The "Set Unpack ...!" lines written since the log was opened, in order.
QStringList depthLogLines()
{
    // Reads the whole run log as local 8-bit text and splits it into lines. For each line naming
    // "Set Unpack ", it keeps only the text after the first "]:", so the lines compare equal
    // whatever prefix the log puts in front of the message.
    QStringList lines;
    for (const QString &line : QString::fromLocal8Bit(readFile(RunLog::instance().fileName())).split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Set Unpack ")))
            lines << line.mid(line.indexOf(QStringLiteral("]:")) + 2);
    return lines;
}

// These are the eleven area boxes, every box but "Select all". The DDR box is listed although it
// starts hidden.
const char *const kAllBoxes[] = {"checkBox_DTD",     "checkBox_DDR",  "checkBox_PARTITION", "checkBox_SettingKey",
                                 "checkBox_ReplaceUboot", "checkBox_Media", "checkBox_Data", "checkBox_Logo",
                                 "checkBox_Kernel",  "checkBox_Product", "checkBox_Default"};

} // namespace

TEST(DepthDialog, StartsUncheckedWithTheDdrBoxHidden)
{
    CustomizItemDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("CustomizItemDlg"));
    EXPECT_EQ(dialog.size(), QSize(504, 448));
    EXPECT_FALSE(box(dialog, "checkBox_SelectAll")->isChecked());
    for (const char *name : kAllBoxes)
        EXPECT_FALSE(box(dialog, name)->isChecked()) << name;
    EXPECT_TRUE(box(dialog, "checkBox_DDR")->isHidden());
    EXPECT_FALSE(box(dialog, "checkBox_Media")->isHidden());
    // A fresh dialog reports depth 0 before OK has ever been pressed.
    EXPECT_EQ(dialog.depth(), 0);
}

TEST(DepthDialog, OkGivesTheDepthOfTheTickedBoxes)
{
    struct Case
    {
        const char *what;
        QList<const char *> clicks; // a box clicked twice ends unchecked
        int depth;                  // 0: the dialog is rejected
    };
    // Each case runs on its own new dialog, so ticks never carry from one case into the next.
    // Clicks run in the listed order, and the expected depth is compared as a whole value.
    const Case cases[] = {
        {"media brings the partition table", {"checkBox_Media"}, 0x24},
        {"data brings the partition table", {"checkBox_Data"}, 0x44},
        {"default ticks six more boxes", {"checkBox_Default"}, 0x61f},
        {"product unticked keeps what it ticked", {"checkBox_Product", "checkBox_Product"}, 0x1f},
        {"kernel and logo alone", {"checkBox_Kernel", "checkBox_Logo"}, 0x180},
        {"a box ticked and unticked again", {"checkBox_DTD", "checkBox_DTD"}, 0},
        {"nothing ticked", {}, 0},
    };
    for (const Case &c : cases) {
        CustomizItemDlg dialog;
        for (const char *name : c.clicks)
            box(dialog, name)->click();
        pressOk(dialog);
        EXPECT_EQ(dialog.depth(), c.depth) << c.what;
        // A depth of 0 after OK goes with a rejected dialog, and any other depth with an accepted
        // one. So OK with nothing left ticked closes the dialog as Rejected.
        EXPECT_EQ(dialog.result(), c.depth ? QDialog::Accepted : QDialog::Rejected) << c.what;
    }
}

TEST(DepthDialog, DefaultTicksTheLowerLevelAndProductBoxes)
{
    CustomizItemDlg dialog;
    // One click on Default ticks seven boxes: itself, the five lower-level boxes including the
    // hidden DDR one, and Product. Media, Data, Logo and Kernel stay clear.
    box(dialog, "checkBox_Default")->click();
    for (const char *name : {"checkBox_DTD", "checkBox_DDR", "checkBox_PARTITION", "checkBox_SettingKey",
                             "checkBox_ReplaceUboot", "checkBox_Product", "checkBox_Default"})
        EXPECT_TRUE(box(dialog, name)->isChecked()) << name;
    for (const char *name : {"checkBox_Media", "checkBox_Data", "checkBox_Logo", "checkBox_Kernel"})
        EXPECT_FALSE(box(dialog, name)->isChecked()) << name;
}

TEST(DepthDialog, EachBoxThatGetsTickedLogsItsArea)
{
    TempWorkspace ws;
    {
        // The dialog lives in its own block, so it is destroyed before the log is read.
        CustomizItemDlg dialog;
        box(dialog, "checkBox_Default")->click();
        // The second click unticks only Default. The boxes it ticked stay ticked, and nothing new
        // is logged for them.
        box(dialog, "checkBox_Default")->click(); // unticking logs nothing
        // The expected lines follow the order in which Default's click ticked its boxes, with
        // Default's own line last among them. Kernel, ticked afterwards, comes at the end.
        box(dialog, "checkBox_Kernel")->click();
    }
    // The DDR box is ticked too, but it never logs.
    EXPECT_EQ(depthLogLines(), (QStringList{
                                   QStringLiteral("Set Unpack DEPTH_DTD!"),
                                   QStringLiteral("Set Unpack DEPTH_PARTITION_TABLE!"),
                                   QStringLiteral("Set Unpack DEPTH_KEY!"),
                                   QStringLiteral("Set Unpack DEPTH_REPLACE_UBOOT!"),
                                   QStringLiteral("Set Unpack DEPTH_PRODUCT_INFO!"),
                                   QStringLiteral("Set Unpack DEPTH_DEFAULT_SET!"),
                                   QStringLiteral("Set Unpack DEPTH_KERNEL!"),
                               }));
}

// "Select all" ticks every area and clears them again; it follows the areas
// ticked one by one. Cancel gives no depth whatever is ticked.
TEST(DepthDialog, SelectAllAndCancel)
{
    // Every area box but DDR, which is hidden and is not expected to follow "Select all" here.
    const char *const visible[] = {"checkBox_DTD",  "checkBox_PARTITION", "checkBox_SettingKey", "checkBox_ReplaceUboot",
                                   "checkBox_Media", "checkBox_Data",     "checkBox_Logo",       "checkBox_Kernel",
                                   "checkBox_Product", "checkBox_Default"};
    {
        CustomizItemDlg dialog;
        QCheckBox *all = box(dialog, "checkBox_SelectAll");
        all->click();
        for (const char *name : visible)
            EXPECT_TRUE(box(dialog, name)->isChecked()) << name;
        // Unticking one area clears "Select all" but leaves the other areas ticked. Ticking it
        // again sets "Select all" back, so OK then gives DEPTH_ALL.
        box(dialog, "checkBox_Logo")->click();
        EXPECT_FALSE(all->isChecked());
        box(dialog, "checkBox_Logo")->click();
        EXPECT_TRUE(all->isChecked());
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.depth(), DEPTH_ALL);
    }
    {
        CustomizItemDlg dialog;
        QCheckBox *all = box(dialog, "checkBox_SelectAll");
        all->click();
        // A second click on "Select all" clears all eleven boxes, the hidden DDR one included.
        all->click();
        for (const char *name : kAllBoxes)
            EXPECT_FALSE(box(dialog, name)->isChecked()) << name;
        // Ticked one by one, every area ticks it too.
        for (const char *name : visible)
            if (!box(dialog, name)->isChecked())
                box(dialog, name)->click();
        EXPECT_TRUE(all->isChecked());
        // Cancel gives result Rejected and depth 0 even though every visible area is ticked.
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_Cancel"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.depth(), 0);
    }
}
