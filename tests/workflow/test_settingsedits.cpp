// Edits made on the Product Info and Default Set pages reach the package: the
// sample package unpacked through the window, the model, time zone, screen
// timeout and a bookmark with an apostrophe changed on the pages, packed
// through the window, unpacked again with the command-line companion into a
// fresh workspace, where a new window's pages show exactly what was typed.

#include "workflow_fixtures.h"

#include "guitesting.h"
#include "testsupport.h"

#include "android/buildprop.h"
#include "pipeline/samplepackage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

namespace {

QStringList bookmarkRows(Wrightbench &window)
{
    QAbstractItemModel *model = child<QTableView>(window, QStringLiteral("tableViewBrower"))->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + QLatin1Char('|') + model->index(row, 1).data().toString();
    return rows;
}

// A window that found the Java runtime: the default settings need it.
std::unique_ptr<Wrightbench> windowWithJava()
{
    // Constructs the window with no parent and default flags, then calls initialize before any
    // page is used; the unique_ptr destroys the window when its holder leaves scope.
    auto window = std::make_unique<Wrightbench>(nullptr, Qt::WindowFlags());
    window->initialize();
    return window;
}

} // namespace

TEST(PageEdits, ProductAndDefaultSettingsSurviveAPackAndAnUnpack)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("sample.img"));
    QString error;
    // A nonzero return means the sample could not be written, and error then holds the reason,
    // which is printed with the failure.
    ASSERT_EQ(makeSamplePackage(package, {}, &error), 0) << error.toStdString();
    const QString output = ws.file(QStringLiteral("edited.img"));
    // The apostrophe and the double quotes must come back unchanged, so any quoting the pack
    // applies must be undone by the later unpack.
    const QString model = QStringLiteral("Joe's Box \"9\"");
    const QString title = QStringLiteral("Joe's page");
    QStringList rowsExpected;
    {
        auto window = windowWithJava();
        {
            // Answers the dialogs the unpack opens, in the order they appear.
            ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Default")}), chooseFile(package)});
            child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"))->click();
            ASSERT_TRUE(waitForRunEnd(*window));
            ASSERT_FALSE(answerer.shown.isEmpty());
            // Only the last dialog shown is checked, so the success message must be the final one.
            ASSERT_EQ(answerer.shown.constLast().text, QStringLiteral("Unpack success!"));
        }
        auto *modelEdit = child<QLineEdit>(*window, QStringLiteral("modelEdit"));
        modelEdit->setText(model);
        // setText alone does not emit editingFinished, so it is emitted here to let the page take
        // up the new model.
        emit modelEdit->editingFinished();
        auto *zones = child<QComboBox>(*window, QStringLiteral("comboBox_TimeZone"));
        // findText gives -1 for a missing entry, which leaves no current item, so a renamed entry
        // fails the final check instead of passing.
        zones->setCurrentIndex(zones->findText(QStringLiteral("Asia/Shanghai GMT+8:00")));
        auto *timeouts = child<QComboBox>(*window, QStringLiteral("comboBox_ScreenTimeout"));
        timeouts->setCurrentIndex(timeouts->findText(QStringLiteral("10 min")));
        {
            // Fills the bookmark dialog and saves it; title is captured by reference and outlives
            // the dialog.
            ModalAnswerer answerer({[&](QWidget *w) {
                w->findChild<QLineEdit *>(QStringLiteral("lineEdit_Name"))->setText(title);
                w->findChild<QLineEdit *>(QStringLiteral("lineEdit_Url"))->setText(QStringLiteral("http://joe.example/"));
                w->findChild<QPushButton *>(QStringLiteral("SaveBtn"))->click();
            }});
            child<QPushButton>(*window, QStringLiteral("BookmarkAddBtn"))->click();
        }
        // Taken after the add, so it holds the sample's existing bookmarks plus the new row.
        rowsExpected = bookmarkRows(*window);
        ASSERT_TRUE(rowsExpected.contains(title + QStringLiteral("|http://joe.example/")));

        // Small partitions keep the pack quick, where it builds them.
        for (const auto &[field, size] : {std::pair{"lineEdit_MediaPartition", "0.03"}, {"lineEdit_DataPartitionSize", "0.05"}})
            if (auto *edit = window->findChild<QLineEdit *>(QLatin1String(field)); edit && edit->isEnabled())
                edit->setText(QLatin1String(size));

        ModalAnswerer answerer({chooseFile(output)});
        child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_FALSE(answerer.shown.isEmpty());
        ASSERT_EQ(answerer.shown.constLast().text, QStringLiteral("Pack success!"));
    }

    // The first window was destroyed at the end of the block above; the CLI unpacks into a new
    // workspace, so the new window can see only what the package carried.
    TempWorkspace fresh;
    const ProcessResult unpack = runCli(fresh.path(), {QStringLiteral("unpack"), output, QStringLiteral("--depth"),
                                                       QStringLiteral("all")});
    ASSERT_TRUE(unpack.ok()) << unpack.output.toStdString();
    ASSERT_EQ(initApkInfo(), 0);
    auto window = makeInitializedWindow();
    // No unpack ran in this window, so its pages are loaded from the unpacked tree by these two
    // calls.
    window->handleSystemImgValue(0);
    window->handleDefaultValue();
    EXPECT_EQ(child<QLineEdit>(*window, QStringLiteral("modelEdit"))->text(), model);
    EXPECT_EQ(child<QComboBox>(*window, QStringLiteral("comboBox_TimeZone"))->currentText(),
              QStringLiteral("Asia/Shanghai GMT+8:00"));
    EXPECT_EQ(child<QComboBox>(*window, QStringLiteral("comboBox_ScreenTimeout"))->currentText(), QStringLiteral("10 min"));
    // Compared as a whole list, so the count and order of the rows must match as well as their
    // text.
    EXPECT_EQ(bookmarkRows(*window), rowsExpected);
}
