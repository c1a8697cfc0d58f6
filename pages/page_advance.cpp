// Advance page: the system's files for hand editing (Rootfs), the init
// scripts of the boot ramdisk (Root) and the replacement of bootloader and
// kernel files (Replace Images).

#include "page_advance.h"

#include "wrightbench.h"

#include "filemanager.h"

#include "ui_page_advance.h"

void AdvancePageState::reset()
{
    *this = AdvancePageState();
}

void Wrightbench::setUpAdvancePage()
{
    // The groups come alive as an unpack makes their files (the page-enabling
    // table). The two spare buttons have no action: the configuration button
    // is hidden, and WifiConfig_Btn stays disabled (each unpack disables it,
    // nothing enables it).
    uiAdvance->Cus_ConfigButton->hide();

    connect(uiAdvance->BuildpropButton, &QPushButton::clicked, this, &Wrightbench::handleBuildpropBtn);
    connect(uiAdvance->KeyBoardmap_Btn, &QPushButton::clicked, this, &Wrightbench::handleKeyBoardMap);
    connect(uiAdvance->OpenWorkDirButton, &QPushButton::clicked, this, &Wrightbench::handleOpenWorkDir);
    connect(uiAdvance->SystemButton, &QPushButton::clicked, this, &Wrightbench::handleSystemButton);
    connect(uiAdvance->InitRc_Btn, &QPushButton::clicked, this, &Wrightbench::handleInitRc_Btn);
    connect(uiAdvance->InitOrvanixRc_Btn, &QPushButton::clicked, this, &Wrightbench::handleInitOrvanixRc_Btn);
    connect(uiAdvance->InitOrvanixBoardRc_Btn, &QPushButton::clicked, this,
            &Wrightbench::handleInitOrvanixBoardRc_Btn);
    connect(uiAdvance->BTN_changeUboot, &QPushButton::clicked, this, &Wrightbench::handlechangeUboot_Btn);
    connect(uiAdvance->BTN_changeKernel, &QPushButton::clicked, this, &Wrightbench::handlechangeKernel_Btn);
}

void Wrightbench::handleSystemButton()
{
    openInFileManager(QStringLiteral("./tmp/level2/system"));
}
