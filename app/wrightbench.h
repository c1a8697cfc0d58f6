#pragma once
// The main window: the frame that hosts every page of the program.

#include <QMainWindow>

class Wrightbench : public QMainWindow
{
    Q_OBJECT

public:
    explicit Wrightbench(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~Wrightbench() override;

    // Runs once after construction: the Java probe first, then every page's
    // set-up. Always succeeds.
    void initialize();

    // Whether the start-up probe found a Java runtime (apk decoding needs one).
    bool jdkAvailable = false;
};
