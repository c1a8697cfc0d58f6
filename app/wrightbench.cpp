#include "wrightbench.h"

#include "core/jdkprobe.h"

Wrightbench::Wrightbench(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    resize(1044, 692);
}

Wrightbench::~Wrightbench() = default;

void Wrightbench::initialize()
{
    jdkAvailable = probeJdk();
}
