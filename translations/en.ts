<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>A tool for makers of Android set-top boxes: it unpacks a firmware upgrade package, lets you customise the product, its default settings, logos, apks, partitions, device tree and keys, and packs a new upgrade package.</source>
        <translation>A tool for makers of Android set-top boxes: it unpacks a firmware upgrade package, lets you customise the product, its default settings, logos, apks, partitions, device tree and keys, and packs a new upgrade package.</translation>
    </message>
    <message>
        <source>Beside it: imagewright-cli, the command-line companion, and libvellum, the device-tree annotation parser.</source>
        <translation>Beside it: imagewright-cli, the command-line companion, and libvellum, the device-tree annotation parser.</translation>
    </message>
    <message>
        <source>Libraries it uses</source>
        <translation>Libraries it uses</translation>
    </message>
    <message>
        <source>Programs it starts</source>
        <translation>Programs it starts</translation>
    </message>
    <message>
        <source>About Imagewright</source>
        <translation>About Imagewright</translation>
    </message>
</context>
<context>
    <name>AnimationController</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Unable to open animation config file desc.txt!</source>
        <translation>Unable to open animation config file desc.txt!</translation>
    </message>
    <message>
        <source>The content of animation config file desc.txt isn&apos;t correct!</source>
        <translation>The content of animation config file desc.txt isn&apos;t correct!</translation>
    </message>
    <message>
        <source>the FPS can&apos;t be equal to zero!</source>
        <translation>the FPS can&apos;t be equal to zero!</translation>
    </message>
    <message>
        <source>Unable to get image in the directory &quot;%1&quot;!</source>
        <translation>Unable to get image in the directory &quot;%1&quot;!</translation>
    </message>
    <message>
        <source>Unable to open desc.txt!</source>
        <translation>Unable to open desc.txt!</translation>
    </message>
</context>
<context>
    <name>BrowerBookmark</name>
    <message>
        <source>Browser bookmark</source>
        <translation>Browser bookmark</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ChangesDialog</name>
    <message>
        <source>Changes</source>
        <translation>Changes</translation>
    </message>
    <message>
        <source>This report is also kept in %1</source>
        <translation>This report is also kept in %1</translation>
    </message>
</context>
<context>
    <name>ConfigItem</name>
    <message>
        <source>Unable to find %1!</source>
        <translation>Unable to find %1!</translation>
    </message>
    <message>
        <source>Failed to parse %1!</source>
        <translation>Failed to parse %1!</translation>
    </message>
    <message>
        <source>Failed to open %1!</source>
        <translation>Failed to open %1!</translation>
    </message>
</context>
<context>
    <name>CustomizItemDlg</name>
    <message>
        <source>CustomizItemDlg</source>
        <translation>Customization Level</translation>
    </message>
    <message>
        <source>Level Low(Unpack first Image level)</source>
        <translation>Low Level (unpack the first image level)</translation>
    </message>
    <message>
        <source>Setting Key(Setting burn key)</source>
        <translation>Set Keys (burn keys)</translation>
    </message>
    <message>
        <source>Eidt DTD (modify dtd and dtb)</source>
        <translation>Edit DTD (modify the DTD and DTB)</translation>
    </message>
    <message>
        <source>Modify Partition Table</source>
        <translation>Modify Partition Table</translation>
    </message>
    <message>
        <source>Replace Uboot/Kernel</source>
        <translation>Replace U-Boot/Kernel</translation>
    </message>
    <message>
        <source>Level High(Choose different unpack option)</source>
        <translation>High Level (choose what to unpack)</translation>
    </message>
    <message>
        <source>Set Default Setting(Unpack system apk)</source>
        <translation>Set Default Settings (unpack the system apks)</translation>
    </message>
    <message>
        <source>Set MediaFile(add preset Media file)</source>
        <translation>Set Media Files (add preset media files)</translation>
    </message>
    <message>
        <source>Set Product Information(Unpack system partition)</source>
        <translation>Set Product Information (unpack the system partition)</translation>
    </message>
    <message>
        <source>Set DataFile(add preset Data file)</source>
        <translation>Set Data Files (add preset data files)</translation>
    </message>
    <message>
        <source>Set Logo image(change logo)</source>
        <translation>Set Logo Images (change the logos)</translation>
    </message>
    <message>
        <source>Set Kernel/Recovery(Modify Kernel init file)</source>
        <translation>Set Kernel/Recovery (modify the kernel init files)</translation>
    </message>
    <message>
        <source>Eidt DDR(DDR Config)</source>
        <translation>Edit DDR (DDR configuration)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DTS</name>
    <message>
        <source>%1 is kept one byte per character (Latin-1), which cannot hold some of the characters typed. Save it as UTF-8 instead?</source>
        <translation>%1 is kept one byte per character (Latin-1), which cannot hold some of the characters typed. Save it as UTF-8 instead?</translation>
    </message>
    <message>
        <source>DTS</source>
        <translation>Text Editor</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Failed to save %1: %2</source>
        <translation>Failed to save %1: %2</translation>
    </message>
</context>
<context>
    <name>Destoplayoutdlg</name>
    <message>
        <source>Hotseat layout</source>
        <translation>Hotseat layout</translation>
    </message>
    <message>
        <source>packagename</source>
        <translation>Package Name</translation>
    </message>
    <message>
        <source>classname</source>
        <translation>Class Name</translation>
    </message>
    <message>
        <source>screen</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>spanX</source>
        <translation>Span X</translation>
    </message>
    <message>
        <source>spanY</source>
        <translation>Span Y</translation>
    </message>
    <message>
        <source>type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>container</source>
        <translation>Container</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DtdProp</name>
    <message>
        <source>DtdProp</source>
        <translation>Property Value</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Descripts</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>error</source>
        <translation>error</translation>
    </message>
    <message>
        <source>please input hex data</source>
        <translation>Please enter a hexadecimal value.</translation>
    </message>
    <message>
        <source>please input decimal data</source>
        <translation>Please enter a decimal value.</translation>
    </message>
    <message>
        <source>please choice above two options</source>
        <translation>Please choose one of the two options above.</translation>
    </message>
</context>
<context>
    <name>EditWallpaperDialog</name>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Set default wallpaper</source>
        <translation>Set default wallpaper</translation>
    </message>
    <message>
        <source>Default wallpaper:</source>
        <translation>Default wallpaper:</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Unable to get screen resolution.</source>
        <translation>Unable to get screen resolution.</translation>
    </message>
    <message>
        <source>Cann&apos;t find background configuration file!</source>
        <translation>Cannot find the background configuration file!</translation>
    </message>
    <message>
        <source>The wallpaper %1 doesn&apos;t exist!</source>
        <translation>The wallpaper %1 doesn&apos;t exist!</translation>
    </message>
    <message>
        <source>System wallpaper %1</source>
        <translation>System wallpaper %1</translation>
    </message>
    <message>
        <source>User wallpaper %1</source>
        <translation>User wallpaper %1</translation>
    </message>
    <message>
        <source>Open jpg file</source>
        <translation>Open jpg file</translation>
    </message>
    <message>
        <source>jpg Files (*.jpg)</source>
        <translation>jpg Files (*.jpg)</translation>
    </message>
    <message>
        <source>Cannot load %1.</source>
        <translation>Cannot load %1.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>The selected image resolution(%1*%2) is lower than device screen resolution(%3*%4). It will result in poor quality display of device backgroud. Do you want to continue?</source>
        <translation>The selected image resolution (%1*%2) is lower than the device screen resolution (%3*%4). The device background will look poor. Do you want to continue?</translation>
    </message>
    <message>
        <source>The number of customize wallpaper cann&apos;t be larger than %1!</source>
        <translation>There cannot be more than %1 custom wallpapers!</translation>
    </message>
    <message>
        <source>Unable to copy %1 to %2: %3</source>
        <translation>Unable to copy %1 to %2: %3</translation>
    </message>
    <message>
        <source>Unable to add the wallpaper %1 to %2!</source>
        <translation>Unable to add the wallpaper %1 to %2!</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Please select a wallpaper</source>
        <translation>Please select a wallpaper</translation>
    </message>
    <message>
        <source>Unable to remove the wallpaper %1 from %2!</source>
        <translation>Unable to remove the wallpaper %1 from %2!</translation>
    </message>
    <message>
        <source>Please select a wallpaper.</source>
        <translation>Please select a wallpaper.</translation>
    </message>
    <message>
        <source>Unable to find the default wallpaper!</source>
        <translation>Unable to find the default wallpaper!</translation>
    </message>
    <message>
        <source>cannot read %1 as a picture</source>
        <translation>cannot read %1 as a picture</translation>
    </message>
    <message>
        <source>cannot write a %1 picture</source>
        <translation>cannot write a %1 picture</translation>
    </message>
</context>
<context>
    <name>ExportSettingFile</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Product Information</source>
        <translation>Product Information</translation>
    </message>
    <message>
        <source>Default Setting</source>
        <translation>Default Settings</translation>
    </message>
    <message>
        <source>Partition Size</source>
        <translation>Partition Size</translation>
    </message>
</context>
<context>
    <name>FileTreeModel</name>
    <message>
        <source>en_US</source>
        <comment>locale name</comment>
        <extracomment>The locale of this translation&apos;s language (dates and sizes follow it): en_US, zh_CN ...</extracomment>
        <translation>en_US</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>Date Modified</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>%1 file</source>
        <extracomment>A file&apos;s kind by its suffix: &quot;TXT file&quot;</extracomment>
        <translation>%1 file</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>FindDialog</name>
    <message>
        <source>FindDialog</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Find What:</source>
        <translation>Find What:</translation>
    </message>
    <message>
        <source>Match Case</source>
        <translation>Match Case</translation>
    </message>
    <message>
        <source>Find Prev</source>
        <translation>Find Previous</translation>
    </message>
    <message>
        <source>Find Next</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Cannot find &quot;%1&quot;</source>
        <translation>Cannot find &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>PackThread</name>
    <message>
        <source>Generate DTB ...</source>
        <translation>Generate DTB ...</translation>
    </message>
    <message>
        <source>Fail to generate the DTB: %1</source>
        <translation>Fail to generate the DTB: %1</translation>
    </message>
    <message>
        <source>Pack %1 image ...</source>
        <translation>Pack %1 image ...</translation>
    </message>
    <message>
        <source>Fail to pack super.partition: %1</source>
        <translation>Fail to pack super.partition: %1</translation>
    </message>
    <message>
        <source>Pack vendor_boot image ...</source>
        <translation>Pack vendor_boot image ...</translation>
    </message>
    <message>
        <source>Fail to pack vendor_boot.partition: %1</source>
        <translation>Fail to pack vendor_boot.partition: %1</translation>
    </message>
    <message>
        <source>Pack system apk ...</source>
        <translation>Pack system apk ...</translation>
    </message>
    <message>
        <source>Fail to pack system apk </source>
        <translation>Fail to pack system apk </translation>
    </message>
    <message>
        <source>Pack system image...</source>
        <translation>Pack system image...</translation>
    </message>
    <message>
        <source>Fail to pack system.partition</source>
        <translation>Fail to pack system.partition</translation>
    </message>
    <message>
        <source>Pack Media image ...</source>
        <translation>Pack Media image ...</translation>
    </message>
    <message>
        <source>Fail to pack Media.partition </source>
        <translation>Fail to pack Media.partition </translation>
    </message>
    <message>
        <source>Pack Data image ...</source>
        <translation>Pack Data image ...</translation>
    </message>
    <message>
        <source>Fail to pack Data.partition </source>
        <translation>Fail to pack Data.partition </translation>
    </message>
    <message>
        <source>Pack logo image...</source>
        <translation>Pack logo image...</translation>
    </message>
    <message>
        <source>Fail to pack logo.partition</source>
        <translation>Fail to pack logo.partition</translation>
    </message>
    <message>
        <source>Pack recovery image ...</source>
        <translation>Pack recovery image ...</translation>
    </message>
    <message>
        <source>Fail to pack recovery.partition</source>
        <translation>Fail to pack recovery.partition</translation>
    </message>
    <message>
        <source>Pack boot image ...</source>
        <translation>Pack boot image ...</translation>
    </message>
    <message>
        <source>Fail to pack boot.partition</source>
        <translation>Fail to pack boot.partition</translation>
    </message>
    <message>
        <source>Fail to pack images to complete image</source>
        <translation>Fail to pack images to complete image</translation>
    </message>
    <message>
        <source>Pack success</source>
        <translation>Pack success</translation>
    </message>
    <message>
        <source>Fail to copy file %1</source>
        <translation>Fail to copy file %1</translation>
    </message>
    <message>
        <source>Pack images to %1 ...</source>
        <translation>Pack images to %1 ...</translation>
    </message>
    <message>
        <source>Check verified boot metadata ...</source>
        <translation>Check verified boot metadata ...</translation>
    </message>
    <message>
        <source>Fail to update vbmeta: %1</source>
        <translation>Fail to update vbmeta: %1</translation>
    </message>
    <message>
        <source>Verified boot metadata updated</source>
        <translation>Verified boot metadata updated</translation>
    </message>
</context>
<context>
    <name>PageAdvance</name>
    <message>
        <source>Rootfs</source>
        <translation>Rootfs</translation>
    </message>
    <message>
        <source>Build.prop</source>
        <translation>Build.prop</translation>
    </message>
    <message>
        <source>KeyBoard map</source>
        <translation>Keyboard Map</translation>
    </message>
    <message>
        <source>Open Work Dir</source>
        <translation>Open Work Folder</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Root</source>
        <translation>Root</translation>
    </message>
    <message>
        <source>Init.rc</source>
        <translation>Init.rc</translation>
    </message>
    <message>
        <source>Init.orvanix.rc</source>
        <translation>Init.orvanix.rc</translation>
    </message>
    <message>
        <source>Init.orvanix.board.rc</source>
        <translation>Init.orvanix.board.rc</translation>
    </message>
    <message>
        <source>Replace Images</source>
        <translation>Replace Images</translation>
    </message>
    <message>
        <source>Replace Uboot</source>
        <translation>Replace U-Boot</translation>
    </message>
    <message>
        <source>Replace Kernel</source>
        <translation>Replace Kernel</translation>
    </message>
    <message>
        <source>WifiConfig</source>
        <translation>Wi-Fi Config</translation>
    </message>
    <message>
        <source>Cus_Config</source>
        <translation>Custom Config</translation>
    </message>
</context>
<context>
    <name>PageBaseInfo</name>
    <message>
        <source>Partition Table</source>
        <translation>Partition Table</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Modify</translation>
    </message>
</context>
<context>
    <name>PageDataMedia</name>
    <message>
        <source>Media Partition</source>
        <translation>Media Partition</translation>
    </message>
    <message>
        <source>Partition Size:</source>
        <translation>Partition Size:</translation>
    </message>
    <message>
        <source>Burn Verify</source>
        <translation>Burn Verify</translation>
    </message>
    <message>
        <source>OpenDir</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>Media File</source>
        <translation>Media File</translation>
    </message>
    <message>
        <source>Data Partition</source>
        <translation>Data Partition</translation>
    </message>
    <message>
        <source>Data File</source>
        <translation>Data File</translation>
    </message>
</context>
<context>
    <name>PageDdr</name>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Value:</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>Bit31~Bit16</source>
        <translation>Bit31~Bit16</translation>
    </message>
    <message>
        <source>Bit15~Bit0</source>
        <translation>Bit15~Bit0</translation>
    </message>
</context>
<context>
    <name>PageDefaultSet</name>
    <message>
        <source>Default Setting</source>
        <translation>Default Settings</translation>
    </message>
    <message>
        <source>Screen Off Timeout</source>
        <translation>Screen Off Timeout</translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation>Font Size</translation>
    </message>
    <message>
        <source>Time Zone</source>
        <translation>Time Zone</translation>
    </message>
    <message>
        <source>Time Format</source>
        <translation>Time Format</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Input Method</source>
        <translation>Input Method</translation>
    </message>
    <message>
        <source>HomePage</source>
        <translation>Home Page</translation>
    </message>
    <message>
        <source>Extract Device Setting</source>
        <translation>Extract Device Settings</translation>
    </message>
    <message>
        <source>This Set Extract the Device setting,you should set the Device with &quot;USB Debug&quot;</source>
        <translation>Reads the settings of a connected device; turn on &quot;USB debugging&quot; on the device first.</translation>
    </message>
    <message>
        <source>Extract Setting</source>
        <translation>Extract Settings</translation>
    </message>
    <message>
        <source>ExportSetting</source>
        <translation>Export Settings</translation>
    </message>
    <message>
        <source>ImportSetting</source>
        <translation>Import Settings</translation>
    </message>
    <message>
        <source>Browser bookmark</source>
        <translation>Browser bookmark</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Hotseat layout</source>
        <translation>Hotseat layout</translation>
    </message>
</context>
<context>
    <name>PageKernelDtd</name>
    <message>
        <source>DTD File:</source>
        <translation>DTD File:</translation>
    </message>
    <message>
        <source>Show Level:</source>
        <translation>Show Level:</translation>
    </message>
    <message>
        <source>level1</source>
        <translation>level1</translation>
    </message>
    <message>
        <source>level2</source>
        <translation>level2</translation>
    </message>
    <message>
        <source>level3</source>
        <translation>level3</translation>
    </message>
    <message>
        <source>level4</source>
        <translation>level4</translation>
    </message>
    <message>
        <source>Edit DTD</source>
        <translation>Edit DTD</translation>
    </message>
    <message>
        <source>Edit DTS</source>
        <translation>Edit DTS</translation>
    </message>
    <message>
        <source>Gen DTB</source>
        <translation>Generate DTB</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>Prev</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>name</source>
        <translation>name</translation>
    </message>
    <message>
        <source>descripts</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Propety</source>
        <translation>Property</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Descripts:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Value:</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>jump</source>
        <translation>Jump</translation>
    </message>
</context>
<context>
    <name>PageKeys</name>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>if you want modify key name,chose the first column of table to modify or edit that key name</source>
        <translation>To change a key name, edit it in the first column of the table.</translation>
    </message>
    <message>
        <source>SetKeycfg</source>
        <translation>Set Key Config</translation>
    </message>
</context>
<context>
    <name>PageProductInfo</name>
    <message>
        <source>Product Information</source>
        <translation>Product Information</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>Disk</translation>
    </message>
    <message>
        <source>Vendor</source>
        <translation>Vendor</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Wallpaper</source>
        <translation>Wallpaper</translation>
    </message>
    <message>
        <source>Poweron Logo</source>
        <translation>Power-on Logo</translation>
    </message>
    <message>
        <source>Bootup Logo</source>
        <translation>Boot-up Logo</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animation</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Set</translation>
    </message>
</context>
<context>
    <name>PageSignature</name>
    <message>
        <source>Signature Keys</source>
        <translation>Signature Keys</translation>
    </message>
    <message>
        <source>Default PWD</source>
        <translation>Default Keys</translation>
    </message>
    <message>
        <source>Assign PWD</source>
        <translation>Assigned Keys</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>OTA</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>Platform</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>Shared</translation>
    </message>
    <message>
        <source>OTA Signature Choose Key</source>
        <translation>OTA Signature Key</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>extra</source>
        <translation>Extra Key</translation>
    </message>
    <message>
        <source>GenerateKeys</source>
        <translation>Generate Keys</translation>
    </message>
    <message>
        <source>Certificate fingerprints (SHA-256)</source>
        <translation>Certificate fingerprints (SHA-256)</translation>
    </message>
    <message>
        <source>Verified-boot keys</source>
        <translation>Verified-boot keys</translation>
    </message>
    <message>
        <source>Pack with verification disabled</source>
        <translation>Pack with verification disabled</translation>
    </message>
</context>
<context>
    <name>PageSystemApk</name>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>An instance has already been running.</source>
        <translation>Another instance is already running.</translation>
    </message>
    <message>
        <source>Orvanix %1</source>
        <translation>Orvanix %1</translation>
    </message>
</context>
<context>
    <name>QTotalNandSize</name>
    <message>
        <source>QTotalNandSize</source>
        <translation>QTotalNandSize</translation>
    </message>
    <message>
        <source>Please choose Nand Disk:</source>
        <translation>Please choose the NAND disk:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ReplaceFileDialog</name>
    <message>
        <source>ReplaceFileDialog</source>
        <translation>ReplaceFileDialog</translation>
    </message>
    <message>
        <source>Replace files</source>
        <translation>Replace files</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>file name</source>
        <translation>file name</translation>
    </message>
    <message>
        <source>modified date</source>
        <translation>modified date</translation>
    </message>
    <message>
        <source>file size(bytes)</source>
        <translation>file size(bytes)</translation>
    </message>
    <message>
        <source>bootloader file (bootloader.partition u-boot.bin uboot.usb)</source>
        <translation>Bootloader file (bootloader.partition u-boot.bin uboot.usb)</translation>
    </message>
    <message>
        <source>DDR file (DDR.usb ddr_init.bin)</source>
        <translation>DDR file (DDR.usb ddr_init.bin)</translation>
    </message>
    <message>
        <source>Uboot.usb file (Uboot.usb u-boot-orig.bin Uboot_comp.usb u-boot-comp.bin)</source>
        <translation>U-Boot file (Uboot.usb u-boot-orig.bin Uboot_comp.usb u-boot-comp.bin)</translation>
    </message>
    <message>
        <source>boot.partition file (boot.partition boot.img)</source>
        <translation>boot.partition file (boot.partition boot.img)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>the file %1 doesn&apos;t exist in GetFileLastModifiedDateAndSize().</source>
        <translation>The file %1 doesn&apos;t exist.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Please select an item in the file list.</source>
        <translation>Please select an item in the file list.</translation>
    </message>
    <message>
        <source>Replace %1</source>
        <translation>Replace %1</translation>
    </message>
    <message>
        <source>after replace, Pack image do not generate new boot.partition! do you want continue?</source>
        <translation>after replace, Pack image do not generate new boot.partition! do you want continue?</translation>
    </message>
    <message>
        <source>Unable to copy %1!</source>
        <translation>Unable to copy %1!</translation>
    </message>
</context>
<context>
    <name>UnpackThread</name>
    <message>
        <source>Check %1 ...</source>
        <translation>Check %1 ...</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 cannot be read.</translation>
    </message>
    <message>
        <source>%1 is not an upgrade package.</source>
        <translation>%1 is not an upgrade package.</translation>
    </message>
    <message>
        <source>%1 is an upgrade package of a newer format that this program cannot read.</source>
        <translation>%1 is an upgrade package of a newer format that this program cannot read.</translation>
    </message>
    <message>
        <source>%1 is damaged: it is incomplete or its contents do not match their checksums.</source>
        <translation>%1 is damaged: it is incomplete or its contents do not match their checksums.</translation>
    </message>
    <message>
        <source>The current work tree was kept as it was; the run log has the details.</source>
        <translation>The current work tree was kept as it was; the run log has the details.</translation>
    </message>
    <message>
        <source>The work tree ./tmp cannot be replaced: %1</source>
        <translation>The work tree ./tmp cannot be replaced: %1</translation>
    </message>
    <message>
        <source>Unpack super image ...</source>
        <translation>Unpack super image ...</translation>
    </message>
    <message>
        <source>Unpack %1 image ...</source>
        <translation>Unpack %1 image ...</translation>
    </message>
    <message>
        <source>Unpack super.partition failed: %1</source>
        <translation>Unpack super.partition failed: %1</translation>
    </message>
    <message>
        <source>Unpack vendor_boot image ...</source>
        <translation>Unpack vendor_boot image ...</translation>
    </message>
    <message>
        <source>Unpack vendor_boot.partition failed: %1</source>
        <translation>Unpack vendor_boot.partition failed: %1</translation>
    </message>
    <message>
        <source>Unpack images ...</source>
        <translation>Unpack images ...</translation>
    </message>
    <message>
        <source>Unpack %1 failed</source>
        <translation>Unpack %1 failed</translation>
    </message>
    <message>
        <source>Unpack Media image ...</source>
        <translation>Unpack Media image ...</translation>
    </message>
    <message>
        <source>Unpack Data image ...</source>
        <translation>Unpack Data image ...</translation>
    </message>
    <message>
        <source>Unpack logo image ...</source>
        <translation>Unpack logo image ...</translation>
    </message>
    <message>
        <source>Unpack logo.partition failed</source>
        <translation>Unpack logo.partition failed</translation>
    </message>
    <message>
        <source>Unpack recovery image ...</source>
        <translation>Unpack recovery image ...</translation>
    </message>
    <message>
        <source>Unpack recovery.partition failed!</source>
        <translation>Unpack recovery.partition failed!</translation>
    </message>
    <message>
        <source>Unpack boot image ...</source>
        <translation>Unpack boot image ...</translation>
    </message>
    <message>
        <source>Unpack boot.partition failed</source>
        <translation>Unpack boot.partition failed</translation>
    </message>
    <message>
        <source>Unpack system image ...</source>
        <translation>Unpack system image ...</translation>
    </message>
    <message>
        <source>Unpack system.partition failed</source>
        <translation>Unpack system.partition failed</translation>
    </message>
    <message>
        <source>Unpack bootanimation ...</source>
        <translation>Unpack bootanimation ...</translation>
    </message>
    <message>
        <source>Delete old apk directory...</source>
        <translation>Delete the old apk folder ...</translation>
    </message>
    <message>
        <source>Unpack system apk information ...</source>
        <translation>Unpack the system apk information ...</translation>
    </message>
    <message>
        <source>Unpack system apk failed</source>
        <translation>Unpacking the system apks failed</translation>
    </message>
    <message>
        <source>Load product infomation ...</source>
        <translation>Load product information ...</translation>
    </message>
    <message>
        <source>Unpack success!</source>
        <translation>Unpack success!</translation>
    </message>
    <message>
        <source>Delete former image file</source>
        <translation>Delete former image file</translation>
    </message>
    <message>
        <source>Creat new directory </source>
        <translation>Create new folders</translation>
    </message>
    <message>
        <source>cd ./tmp failed!</source>
        <translation>Cannot enter ./tmp!</translation>
    </message>
    <message>
        <source>create tmp/level1 failed!</source>
        <translation>Cannot create ./tmp/level1!</translation>
    </message>
    <message>
        <source>create ./tmp/level2 failed!</source>
        <translation>Cannot create ./tmp/level2!</translation>
    </message>
    <message>
        <source>Delete former data file ...</source>
        <translation>Delete former data file ...</translation>
    </message>
    <message>
        <source>Unpack data image to DataExt4 ...</source>
        <translation>Convert the data image to ext4 ...</translation>
    </message>
    <message>
        <source>Unpack DataExt4 to directory ...</source>
        <translation>Extract the data ext4 image ...</translation>
    </message>
    <message>
        <source>image Convert to ext4 form failed!</source>
        <translation>image Convert to ext4 form failed!</translation>
    </message>
    <message>
        <source>create ./tmp failed!</source>
        <translation>Cannot create ./tmp!</translation>
    </message>
    <message>
        <source>Delete former system file ...</source>
        <translation>Delete former system file ...</translation>
    </message>
    <message>
        <source>Unpack system image to ext4 ...</source>
        <translation>Convert the system image to ext4 ...</translation>
    </message>
    <message>
        <source>Unpack ext4 to directory ...</source>
        <translation>Extract the system ext4 image ...</translation>
    </message>
    <message>
        <source>Unpack media.partition failed</source>
        <translation>Unpack media.partition failed</translation>
    </message>
    <message>
        <source>Unpack data.partition failed</source>
        <translation>Unpack data.partition failed</translation>
    </message>
</context>
<context>
    <name>Wrightbench</name>
    <message>
        <source>getScreenBrightness failed!</source>
        <translation>getScreenBrightness failed!</translation>
    </message>
    <message>
        <source>getBookMarks failed! The bookmarks of the package are kept.</source>
        <translation>getBookMarks failed! The bookmarks of the package are kept.</translation>
    </message>
    <message>
        <source>The product information of the archive holds nothing to write.</source>
        <translation>The product information of the archive holds nothing to write.</translation>
    </message>
    <message>
        <source>The default settings of the archive hold nothing to write.</source>
        <translation>The default settings of the archive hold nothing to write.</translation>
    </message>
    <message>
        <source>Nothing was imported: the chosen settings hold nothing to write.</source>
        <translation>Nothing was imported: the chosen settings hold nothing to write.</translation>
    </message>
    <message>
        <source>This pair cannot sign apks: %1</source>
        <translation>This pair cannot sign apks: %1</translation>
    </message>
    <message>
        <source>The key name &quot;%1&quot; cannot be stored: a key name may hold Latin-1 characters only, without control characters. Nothing was saved.</source>
        <translation>The key name &quot;%1&quot; cannot be stored: a key name may hold Latin-1 characters only, without control characters. Nothing was saved.</translation>
    </message>
    <message>
        <source>No newer version is offered: this one is up to date.</source>
        <translation>No newer version is offered: this one is up to date.</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Unpack Error</source>
        <translation>Unpack Error</translation>
    </message>
    <message>
        <source>Pack Error</source>
        <translation>Pack Error</translation>
    </message>
    <message>
        <source>Unpack success</source>
        <translation>Unpack success</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Unpack success!</source>
        <translation>Unpack success!</translation>
    </message>
    <message>
        <source>Pack success</source>
        <translation>Pack success</translation>
    </message>
    <message>
        <source>Pack success!</source>
        <translation>Pack success!</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Downloading the new version ...</source>
        <translation>Downloading the new version ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Download complete! Do you want to quit and install the new version?</source>
        <translation>Download complete! Do you want to quit and install the new version?</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Download failed!</translation>
    </message>
    <message>
        <source>Pack package</source>
        <translation>Pack package</translation>
    </message>
    <message>
        <source>img Files (*.img)</source>
        <translation>img Files (*.img)</translation>
    </message>
    <message>
        <source>Pack images ...</source>
        <translation>Pack images ...</translation>
    </message>
    <message>
        <source>Save Infomation changes failed!</source>
        <translation>Saving the changes failed!</translation>
    </message>
    <message>
        <source>Brighntess value exceed range!</source>
        <translation>Brightness value out of range!</translation>
    </message>
    <message>
        <source>MediaPartition size is no!</source>
        <translation>MediaPartition size is 0!</translation>
    </message>
    <message>
        <source>DataPartition size is 0!</source>
        <translation>DataPartition size is 0!</translation>
    </message>
    <message>
        <source>Open Patch package</source>
        <translation>Open Patch Package</translation>
    </message>
    <message>
        <source>Zip Files (*.zip *.rar)</source>
        <translation>Zip Files (*.zip *.rar)</translation>
    </message>
    <message>
        <source>error</source>
        <translation>error</translation>
    </message>
    <message>
        <source>create ./tmp/level2/patch failed!</source>
        <translation>Cannot create ./tmp/level2/patch!</translation>
    </message>
    <message>
        <source>Copy System Patch</source>
        <translation>Copy System Patch</translation>
    </message>
    <message>
        <source>Copy System Patch file ......</source>
        <translation>Copying the system patch files ...</translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <translation>Import failed: %1</translation>
    </message>
    <message>
        <source>success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Import success!</source>
        <translation>Import success!</translation>
    </message>
    <message>
        <source>Open USB package</source>
        <translation>Open USB package</translation>
    </message>
    <message>
        <source>Img Files (*.img)</source>
        <translation>Img Files (*.img)</translation>
    </message>
    <message>
        <source>Do not Detect JDK environment! please instant JDK first</source>
        <translation>No JDK found! Please install a JDK first.</translation>
    </message>
    <message>
        <source>Unpack images ...</source>
        <translation>Unpack images ...</translation>
    </message>
    <message>
        <source>name</source>
        <translation>name</translation>
    </message>
    <message>
        <source>image size(Hex)</source>
        <translation>image size(Hex)</translation>
    </message>
    <message>
        <source>partition size(Hex)</source>
        <translation>partition size(Hex)</translation>
    </message>
    <message>
        <source>Open Uboot file failed!</source>
        <translation>Open Uboot file failed!</translation>
    </message>
    <message>
        <source>The size &quot;%1&quot; in row %2 (%3) is not a hexadecimal number. Nothing was changed.</source>
        <translation>The size &quot;%1&quot; in row %2 (%3) is not a hexadecimal number. Nothing was changed.</translation>
    </message>
    <message>
        <source>modify partition step1 failed!</source>
        <translation>modify partition step1 failed!</translation>
    </message>
    <message>
        <source>modify partition step2 failed!</source>
        <translation>modify partition step2 failed!</translation>
    </message>
    <message>
        <source>Modify partition size Success!</source>
        <translation>Modify partition size Success!</translation>
    </message>
    <message>
        <source>Open DDR failed!</source>
        <translation>Open DDR failed!</translation>
    </message>
    <message>
        <source>Read DDR failed!</source>
        <translation>Read DDR failed!</translation>
    </message>
    <message>
        <source>Unable to find %1!</source>
        <translation>Unable to find %1!</translation>
    </message>
    <message>
        <source>Failed to parse ./res/DDR/Version1.xml!</source>
        <translation>Failed to parse ./res/DDR/Version1.xml!</translation>
    </message>
    <message>
        <source>Parse filed: %1</source>
        <translation>Parse failed: %1</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Dec</source>
        <translation>Dec</translation>
    </message>
    <message>
        <source>info</source>
        <translation>info</translation>
    </message>
    <message>
        <source>Not found!</source>
        <translation>Not found!</translation>
    </message>
    <message>
        <source>DDR Version or chip type is wrong!</source>
        <translation>DDR Version or chip type is wrong!</translation>
    </message>
    <message>
        <source>Write DDR failed!</source>
        <translation>Write DDR failed!</translation>
    </message>
    <message>
        <source>Modify DDR setting failed!</source>
        <translation>Modify DDR setting failed!</translation>
    </message>
    <message>
        <source>there is no ddr parameter</source>
        <translation>there is no ddr parameter</translation>
    </message>
    <message>
        <source>Save DDR Setting file</source>
        <translation>Save DDR Setting file</translation>
    </message>
    <message>
        <source>xml Files (*.xml)</source>
        <translation>xml Files (*.xml)</translation>
    </message>
    <message>
        <source>Export to %1 success!</source>
        <translation>Export to %1 success!</translation>
    </message>
    <message>
        <source>save %1 failed!</source>
        <translation>save %1 failed!</translation>
    </message>
    <message>
        <source>Failed to open %1!</source>
        <translation>Failed to open %1!</translation>
    </message>
    <message>
        <source>Import DDR Setting File</source>
        <translation>Import DDR Setting File</translation>
    </message>
    <message>
        <source>%1 is not the version1 type file!</source>
        <translation>%1 is not the version1 type file!</translation>
    </message>
    <message>
        <source>Import DDR setting failed!</source>
        <translation>Import DDR setting failed!</translation>
    </message>
    <message>
        <source>Import DDR setting success!</source>
        <translation>Import DDR setting success!</translation>
    </message>
    <message>
        <source>waring</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>the MID device is not find!</source>
        <translation>the MID device is not find!</translation>
    </message>
    <message>
        <source>%1 size %2 is negative!</source>
        <translation>%1 size %2 is negative!</translation>
    </message>
    <message>
        <source>%1 size %2 is not a number!</source>
        <translation>%1 size %2 is not a number!</translation>
    </message>
    <message>
        <source>%1 size %2 is too large: at most %3 GB!</source>
        <translation>%1 size %2 is too large: at most %3 GB!</translation>
    </message>
    <message>
        <source>Do you want to Add Media Partition?</source>
        <translation>Do you want to Add Media Partition?</translation>
    </message>
    <message>
        <source>Do you want to Add Data Partition?</source>
        <translation>Do you want to Add Data Partition?</translation>
    </message>
    <message>
        <source>you already have Media Partition!</source>
        <translation>you already have Media Partition!</translation>
    </message>
    <message>
        <source>you already have Data Partition!</source>
        <translation>you already have Data Partition!</translation>
    </message>
    <message>
        <source>create ./tmp/level2/media failed!</source>
        <translation>Cannot create ./tmp/level2/media!</translation>
    </message>
    <message>
        <source>create ./tmp/level2/data failed!</source>
        <translation>Cannot create ./tmp/level2/data!</translation>
    </message>
    <message>
        <source>Add file</source>
        <translation>Add file</translation>
    </message>
    <message>
        <source>Del dir</source>
        <translation>Del dir</translation>
    </message>
    <message>
        <source>Del file</source>
        <translation>Del file</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Do you want to delete %1 ?</source>
        <translation>Do you want to delete %1 ?</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Failed to rmdir %1,is it empty dir?</source>
        <translation>Failed to remove the folder %1. Is it empty?</translation>
    </message>
    <message>
        <source>Failed to remove %1</source>
        <translation>Failed to remove %1</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>%1 cannot be added: the name is not allowed.</source>
        <translation>%1 cannot be added: the name is not allowed.</translation>
    </message>
    <message>
        <source>%1 is not inside the partition folder.</source>
        <translation>%1 is not inside the partition folder.</translation>
    </message>
    <message>
        <source>The %1 has already existed. Do you want to replace it?</source>
        <translation>The %1 has already existed. Do you want to replace it?</translation>
    </message>
    <message>
        <source>Failed to copy %1 to %2: %3</source>
        <translation>Failed to copy %1 to %2: %3</translation>
    </message>
    <message>
        <source>%1 is not a local file.</source>
        <translation>%1 is not a local file.</translation>
    </message>
    <message>
        <source>not apk file!</source>
        <translation>not apk file!</translation>
    </message>
    <message>
        <source>the rc file is not exist!</source>
        <translation>the rc file is not exist!</translation>
    </message>
    <message>
        <source>Edit build.prop</source>
        <translation>Edit build.prop</translation>
    </message>
    <message>
        <source>build.prop is not exist!</source>
        <translation>build.prop is not exist!</translation>
    </message>
    <message>
        <source>Edit init.rc</source>
        <translation>Edit init.rc</translation>
    </message>
    <message>
        <source>Edit init.orvanix.rc</source>
        <translation>Edit init.orvanix.rc</translation>
    </message>
    <message>
        <source>Edit init.orvanix.board.rc</source>
        <translation>Edit init.orvanix.board.rc</translation>
    </message>
    <message>
        <source>size</source>
        <translation>size</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>it already exists</source>
        <translation>it already exists</translation>
    </message>
    <message>
        <source>cannot create the folder %1</source>
        <translation>cannot create the folder %1</translation>
    </message>
    <message>
        <source>The apk %1 has already existed. Do you want to replace it?</source>
        <translation>The apk %1 has already existed. Do you want to replace it?</translation>
    </message>
    <message>
        <source>The Apk %1 has already existed. Do you want to replace it?</source>
        <translation>The Apk %1 has already existed. Do you want to replace it?</translation>
    </message>
    <message>
        <source>Add apk(support multi-selection)</source>
        <translation>Add apk(support multi-selection)</translation>
    </message>
    <message>
        <source>Apk Files (*.apk)</source>
        <translation>Apk Files (*.apk)</translation>
    </message>
    <message>
        <source>a folder cannot be copied into itself</source>
        <translation>a folder cannot be copied into itself</translation>
    </message>
    <message>
        <source>cannot copy every file of %1</source>
        <translation>cannot copy every file of %1</translation>
    </message>
    <message>
        <source>cannot remove the old %1</source>
        <translation>cannot remove the old %1</translation>
    </message>
    <message>
        <source>cannot move the copy into place</source>
        <translation>cannot move the copy into place</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>packagename</source>
        <translation>Package Name</translation>
    </message>
    <message>
        <source>classname</source>
        <translation>Class Name</translation>
    </message>
    <message>
        <source>getHotseatLayout failed!</source>
        <translation>Reading the hotseat layout failed!</translation>
    </message>
    <message>
        <source>getBookMarks failed!</source>
        <translation>Reading the bookmarks failed!</translation>
    </message>
    <message>
        <source>save BookMarks failed!</source>
        <translation>Saving the bookmarks failed!</translation>
    </message>
    <message>
        <source>add HotseatLayout failed!</source>
        <translation>Adding to the hotseat layout failed!</translation>
    </message>
    <message>
        <source>add BookMarks failed!</source>
        <translation>Adding the bookmark failed!</translation>
    </message>
    <message>
        <source>please select BookMark to delete!</source>
        <translation>please select BookMark to delete!</translation>
    </message>
    <message>
        <source>delete BookMarks failed!</source>
        <translation>Deleting the bookmark failed!</translation>
    </message>
    <message>
        <source>please select DestopLayout to delete!</source>
        <translation>Please select a hotseat entry to delete!</translation>
    </message>
    <message>
        <source>delete HotseatLayout failed!</source>
        <translation>Deleting the hotseat entry failed!</translation>
    </message>
    <message>
        <source>15 s</source>
        <translation>15 s</translation>
    </message>
    <message>
        <source>30 s</source>
        <translation>30 s</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>2 min</source>
        <translation>2 min</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 min</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>30 min</source>
        <translation>30 min</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>Huge</source>
        <translation>Huge</translation>
    </message>
    <message>
        <source>setFontSize failed!</source>
        <translation>Setting the font size failed!</translation>
    </message>
    <message>
        <source>setLanguage failed!</source>
        <translation>Setting the language failed!</translation>
    </message>
    <message>
        <source>setTimeZone failed!</source>
        <translation>Setting the time zone failed!</translation>
    </message>
    <message>
        <source>setSreenOffTimeOut failed!</source>
        <translation>Setting the screen-off timeout failed!</translation>
    </message>
    <message>
        <source>setTimeFormat failed!</source>
        <translation>Setting the time format failed!</translation>
    </message>
    <message>
        <source>setScreenBrightness failed!</source>
        <translation>Setting the brightness failed!</translation>
    </message>
    <message>
        <source>setHomePage failed!</source>
        <translation>Setting the home page failed!</translation>
    </message>
    <message>
        <source>setDefaultInputMethod failed!</source>
        <translation>Setting the input method failed!</translation>
    </message>
    <message>
        <source>setDiskName failed!</source>
        <translation>Setting the disk name failed!</translation>
    </message>
    <message>
        <source>setVendor failed!</source>
        <translation>Setting the vendor failed!</translation>
    </message>
    <message>
        <source>setProduct failed!</source>
        <translation>Setting the product failed!</translation>
    </message>
    <message>
        <source>setModel failed!</source>
        <translation>Setting the model failed!</translation>
    </message>
    <message>
        <source>%1 is not a hexadecimal value of %2 (at most %3): nothing was written.</source>
        <translation>%1 is not a hexadecimal value of %2 (at most %3): nothing was written.</translation>
    </message>
    <message>
        <source>%1 is not a decimal value of %2 (at most %3): nothing was written.</source>
        <translation>%1 is not a decimal value of %2 (at most %3): nothing was written.</translation>
    </message>
    <message>
        <source>Unable to open image %1.</source>
        <translation>Unable to open image %1.</translation>
    </message>
    <message>
        <source>The format of image isn&apos;t correct!</source>
        <translation>The image&apos;s format is not correct!</translation>
    </message>
    <message>
        <source>The power-on logo is invalid!</source>
        <translation>The power-on logo is invalid!</translation>
    </message>
    <message>
        <source>The Startup logo is invalid!</source>
        <translation>The Startup logo is invalid!</translation>
    </message>
    <message>
        <source>Cannot load %1</source>
        <translation>Cannot load %1</translation>
    </message>
    <message>
        <source>Open animation file</source>
        <translation>Open animation file</translation>
    </message>
    <message>
        <source>Animation Files (*.zip)</source>
        <translation>Animation Files (*.zip)</translation>
    </message>
    <message>
        <source>Unable to extract the animation file %1: %2</source>
        <translation>Unable to extract the animation file %1: %2</translation>
    </message>
    <message>
        <source>Unable to copy %1 to %2: %3</source>
        <translation>Unable to copy %1 to %2: %3</translation>
    </message>
    <message>
        <source>Open logo image file</source>
        <translation>Open logo image file</translation>
    </message>
    <message>
        <source>Image Files (*.jpg *.png *.bmp)</source>
        <translation>Image Files (*.jpg *.png *.bmp)</translation>
    </message>
    <message>
        <source>Unable to load the input image to RGB16!</source>
        <translation>Unable to load the input image to RGB16!</translation>
    </message>
    <message>
        <source>Unable to convert the input image to RGB16!</source>
        <translation>Unable to convert the input image to RGB16!</translation>
    </message>
    <message>
        <source>Open image file</source>
        <translation>Open image file</translation>
    </message>
    <message>
        <source>The pictures you load is not right! please check the picture!</source>
        <translation>The picture you loaded is not valid! Please check it.</translation>
    </message>
    <message>
        <source>Do you want to convert to RGB16 format? choose &quot;yes&quot; will convert to RGB16, choose &quot;no&quot; will convert to RGB24</source>
        <translation>Do you want to convert the image to RGB16? Choose &quot;Yes&quot; for RGB16 or &quot;No&quot; for RGB24.</translation>
    </message>
    <message>
        <source>Unable to convert the input image to RGB24!</source>
        <translation>Unable to convert the input image to RGB24!</translation>
    </message>
    <message>
        <source>Write Image file failed!</source>
        <translation>Writing the image file failed!</translation>
    </message>
    <message>
        <source>dtsfile is not exist!</source>
        <translation>dtsfile is not exist!</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>Edit %1</translation>
    </message>
    <message>
        <source>Failed to open DTS file!</source>
        <translation>Failed to open the DTS file!</translation>
    </message>
    <message>
        <source>Edit DTD</source>
        <translation>Edit DTD</translation>
    </message>
    <message>
        <source>dtd file is not exist!</source>
        <translation>dtd file is not exist!</translation>
    </message>
    <message>
        <source>Choice</source>
        <translation>Choice</translation>
    </message>
    <message>
        <source>U32</source>
        <translation>U32</translation>
    </message>
    <message>
        <source>String</source>
        <translation>String</translation>
    </message>
    <message>
        <source>Match</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>Invalid</source>
        <translation>Invalid</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>descripts</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>%1 cannot be parsed; correct it with Edit DTD. %2</source>
        <translation>%1 cannot be parsed; correct it with Edit DTD. %2</translation>
    </message>
    <message>
        <source>The DTD file could not be parsed: nothing can be changed.</source>
        <translation>The DTD file could not be parsed: nothing can be changed.</translation>
    </message>
    <message>
        <source>Set values failed!</source>
        <translation>Setting the values failed!</translation>
    </message>
    <message>
        <source>Failed to save %1</source>
        <translation>Failed to save %1</translation>
    </message>
    <message>
        <source>first one!</source>
        <translation>first one!</translation>
    </message>
    <message>
        <source>last one!</source>
        <translation>last one!</translation>
    </message>
    <message>
        <source>%1 has too many values for this dialog: change it with Edit DTD.</source>
        <translation>%1 has too many values for this dialog: change it with Edit DTD.</translation>
    </message>
    <message>
        <source>get Prop Value failed!</source>
        <translation>Reading the property value failed!</translation>
    </message>
    <message>
        <source>Not generate dtb file! </source>
        <translation>Not generate dtb file! </translation>
    </message>
    <message>
        <source>Can not generate tarvo.dtb!</source>
        <translation>Cannot generate tarvo.dtb!</translation>
    </message>
    <message>
        <source>Copy tarvo.dtb failed!</source>
        <translation>Copying tarvo.dtb failed!</translation>
    </message>
    <message>
        <source>Generate tarvo.dtb file success! </source>
        <translation>Generate tarvo.dtb file success! </translation>
    </message>
    <message>
        <source>Generate dtb file success! </source>
        <translation>Generate dtb file success! </translation>
    </message>
    <message>
        <source>%1 (%2 key)
  signed now by: %3
  the pack signs with: %4</source>
        <translation>%1 (%2 key)
  signed now by: %3
  the pack signs with: %4</translation>
    </message>
    <message>
        <source>The pack would sign these apks with a key other than the one that signs them now; the device refuses such apks at boot unless its whole system is signed with the same key:</source>
        <translation>The pack would sign these apks with a key other than the one that signs them now; the device refuses such apks at boot unless its whole system is signed with the same key:</translation>
    </message>
    <message>
        <source>Pack anyway</source>
        <translation>Pack anyway</translation>
    </message>
    <message>
        <source>Assign keys first</source>
        <translation>Assign keys first</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>Cannot write keys.conf: %1</source>
        <translation>Cannot write keys.conf: %1</translation>
    </message>
    <message>
        <source>Set Key configration success!</source>
        <translation>Key configuration set!</translation>
    </message>
    <message>
        <source>keys.conf is not found,Please SetKeycfg first!</source>
        <translation>keys.conf was not found. Please set the key configuration first!</translation>
    </message>
    <message>
        <source>Pack %1 success!</source>
        <translation>Pack %1 success!</translation>
    </message>
    <message>
        <source>Cannot open ./tmp/level1/image.cfg: %1</source>
        <translation>Cannot open ./tmp/level1/image.cfg: %1</translation>
    </message>
    <message>
        <source>Create ./tmp/level1/imageKey.cfg failed!</source>
        <translation>Cannot create ./tmp/level1/imageKey.cfg!</translation>
    </message>
    <message>
        <source>Pack key image %1 failed!</source>
        <translation>Pack key image %1 failed!</translation>
    </message>
    <message>
        <source>Pack key image %1 failed: %2</source>
        <translation>Pack key image %1 failed: %2</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>OTA</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>Platform</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>Shared</translation>
    </message>
    <message>
        <source>none (the default key signs)</source>
        <translation>none (the default key signs)</translation>
    </message>
    <message>
        <source>unreadable certificate</source>
        <translation>unreadable certificate</translation>
    </message>
    <message>
        <source>no signed apk of this key</source>
        <translation>no signed apk of this key</translation>
    </message>
    <message>
        <source>not unpacked</source>
        <translation>not unpacked</translation>
    </message>
    <message>
        <source>assigned: %1</source>
        <translation>assigned: %1</translation>
    </message>
    <message>
        <source>in the system: %1</source>
        <translation>in the system: %1</translation>
    </message>
    <message>
        <source>Cannot copy %1 to %2: %3</source>
        <translation>Cannot copy %1 to %2: %3</translation>
    </message>
    <message>
        <source>PassWord files (platform.x509.pem)</source>
        <translation>Key files (platform.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (platform.pk8)</source>
        <translation>Key files (platform.pk8)</translation>
    </message>
    <message>
        <source>PassWord files (media.x509.pem)</source>
        <translation>Key files (media.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (media.pk8)</source>
        <translation>Key files (media.pk8)</translation>
    </message>
    <message>
        <source>PassWord files (shared.x509.pem)</source>
        <translation>Key files (shared.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (shared.pk8)</source>
        <translation>Key files (shared.pk8)</translation>
    </message>
    <message>
        <source>Choose pem file</source>
        <translation>Choose a PEM File</translation>
    </message>
    <message>
        <source>Choose pk8 file</source>
        <translation>Choose a PK8 File</translation>
    </message>
    <message>
        <source>PassWord files (testkey.x509.pem releasekey.x509.pem)</source>
        <translation>Key files (testkey.x509.pem releasekey.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (testkey.pk8 releasekey.pk8)</source>
        <translation>Key files (testkey.pk8 releasekey.pk8)</translation>
    </message>
    <message>
        <source>Please input OTA signature key!</source>
        <translation>Please input OTA signature key!</translation>
    </message>
    <message>
        <source>Cannot open prop!</source>
        <translation>Cannot open the properties!</translation>
    </message>
    <message>
        <source>Generate keys success!</source>
        <translation>Generate keys success!</translation>
    </message>
    <message>
        <source>Cannot generate keys: the recovery is not unpacked!</source>
        <translation>Cannot generate keys: the recovery is not unpacked!</translation>
    </message>
    <message>
        <source>Cannot generate keys!</source>
        <translation>Cannot generate keys!</translation>
    </message>
    <message>
        <source>Cannot make %1: %2</source>
        <translation>Cannot make %1: %2</translation>
    </message>
    <message>
        <source>Cannot create ./tmp/level2/DeviceSetting/</source>
        <translation>Cannot create ./tmp/level2/DeviceSetting/</translation>
    </message>
    <message>
        <source>Cannot connect device,Please check your Tabel device usb_debug configration!</source>
        <translation>Cannot connect to the device. Please check that USB debugging is on!</translation>
    </message>
    <message>
        <source>getFontSize failed!</source>
        <translation>Reading the font size failed!</translation>
    </message>
    <message>
        <source>getLanguage failed!</source>
        <translation>Reading the language failed!</translation>
    </message>
    <message>
        <source>getTimeZone failed!</source>
        <translation>Reading the time zone failed!</translation>
    </message>
    <message>
        <source>getTimeFormat failed!</source>
        <translation>Reading the time format failed!</translation>
    </message>
    <message>
        <source>getDefaultInputMethod failed!</source>
        <translation>Reading the input method failed!</translation>
    </message>
    <message>
        <source>getHomePage failed!</source>
        <translation>Reading the home page failed!</translation>
    </message>
    <message>
        <source>Export ProductInfoSetting failed!</source>
        <translation>Exporting the product information failed!</translation>
    </message>
    <message>
        <source>Export DefaultSetting failed!</source>
        <translation>Exporting the default settings failed!</translation>
    </message>
    <message>
        <source>Open UBoot file failed!</source>
        <translation>Cannot open the U-Boot file!</translation>
    </message>
    <message>
        <source>Export Partition failed!</source>
        <translation>Exporting the partition table failed!</translation>
    </message>
    <message>
        <source>Import ProductInfoSetting failed!</source>
        <translation>Importing the product information failed!</translation>
    </message>
    <message>
        <source>Import DefaultSetting failed!</source>
        <translation>Import DefaultSetting failed!</translation>
    </message>
    <message>
        <source>Import PartitionSetting failed!</source>
        <translation>Importing the partition table failed!</translation>
    </message>
    <message>
        <source>Select export Setting option</source>
        <translation>Select export Setting option</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Creat Setting path failed!</source>
        <translation>Cannot create the settings folder!</translation>
    </message>
    <message>
        <source>Save Setting file</source>
        <translation>Save Settings File</translation>
    </message>
    <message>
        <source>Zip Files (*.zip)</source>
        <translation>Zip Files (*.zip)</translation>
    </message>
    <message>
        <source>Export Setting ......</source>
        <translation>Exporting the settings ...</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>Export ProductInfo Setting failed!</source>
        <translation>Exporting the product information failed!</translation>
    </message>
    <message>
        <source>Export Default Setting failed!</source>
        <translation>Export Default Setting failed!</translation>
    </message>
    <message>
        <source>Export Partition Setting failed!</source>
        <translation>Exporting the partition table failed!</translation>
    </message>
    <message>
        <source>Cannot write the settings archive %1: %2</source>
        <translation>Cannot write the settings archive %1: %2</translation>
    </message>
    <message>
        <source>Export Setting success!</source>
        <translation>Export Setting success!</translation>
    </message>
    <message>
        <source>Import Setting File</source>
        <translation>Import Settings File</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Cannot use the settings archive %1: %2</source>
        <translation>Cannot use the settings archive %1: %2</translation>
    </message>
    <message>
        <source>Select import Setting option</source>
        <translation>Select the Settings to Import</translation>
    </message>
    <message>
        <source>the ProductInfo Setting is not exist!</source>
        <translation>the ProductInfo Setting is not exist!</translation>
    </message>
    <message>
        <source>Import ProductInfo Setting failed!</source>
        <translation>Importing the product information failed!</translation>
    </message>
    <message>
        <source>the Default Setting is not exist!</source>
        <translation>The archive holds no default settings!</translation>
    </message>
    <message>
        <source>Import Default Setting failed!</source>
        <translation>Import Default Setting failed!</translation>
    </message>
    <message>
        <source>the Partition Setting is not exist!</source>
        <translation>The archive holds no partition table!</translation>
    </message>
    <message>
        <source>Import Partition Setting failed!</source>
        <translation>Importing the partition table failed!</translation>
    </message>
    <message>
        <source>Import Setting success!</source>
        <translation>Import Setting success!</translation>
    </message>
    <message>
        <source>Boot-up Logo Colour Depth</source>
        <translation>Boot-up Logo Colour Depth</translation>
    </message>
    <message>
        <source>The new package is the same as the loaded one.</source>
        <translation>The new package is the same as the loaded one.</translation>
    </message>
    <message numerus="yes">
        <source>%n change(s) against the loaded package.</source>
        <translation>
            <numerusform>%n change against the loaded package.</numerusform>
            <numerusform>%n changes against the loaded package.</numerusform>
        </translation>
    </message>
    <message>
        <source>Changes...</source>
        <translation>Changes...</translation>
    </message>
    <message>
        <source>What %1 changes against %2:</source>
        <translation>What %1 changes against %2:</translation>
    </message>
    <message>
        <source>The size &quot;%1&quot; in row %2 (%3) must be greater than zero. Nothing was changed.</source>
        <translation>The size &quot;%1&quot; in row %2 (%3) must be greater than zero. Nothing was changed.</translation>
    </message>
    <message>
        <source>The size &quot;%1&quot; in row %2 (%3) reaches past the start of %4 at 0x%5. Nothing was changed.</source>
        <translation>The size &quot;%1&quot; in row %2 (%3) reaches past the start of %4 at 0x%5. Nothing was changed.</translation>
    </message>
    <message>
        <source>The partition sizes typed in row %1 were not applied with Modify. Apply them before packing? (No packs the partition table as it is.)</source>
        <translation>The partition sizes typed in row %1 were not applied with Modify. Apply them before packing? (No packs the partition table as it is.)</translation>
    </message>
    <message>
        <source>build.prop carries neither ro.product.locale nor ro.product.locale.language: the language was not written.</source>
        <translation>build.prop carries neither ro.product.locale nor ro.product.locale.language: the language was not written.</translation>
    </message>
    <message>
        <source>cannot move %1 aside</source>
        <translation>cannot move %1 aside</translation>
    </message>
    <message>
        <source>cannot move the copy to %1</source>
        <translation>cannot move the copy to %1</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <source>about %1 h %2 min left</source>
        <translation>about %1 h %2 min left</translation>
    </message>
    <message>
        <source>about %1 min %2 s left</source>
        <translation>about %1 min %2 s left</translation>
    </message>
    <message>
        <source>about %1 s left</source>
        <translation>about %1 s left</translation>
    </message>
    <message>
        <source>Cancelling ...</source>
        <translation>Cancelling ...</translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>The pack stopped before writing the package: vbmeta would no longer match the changed partitions (%1), and no verified-boot key is assigned for %2.

Either assign the key for %2 under &quot;Verified-boot keys&quot; on the Signature page, or tick &quot;Pack with verification disabled&quot; there (for unlocked devices only).</source>
        <translation>The pack stopped before writing the package: vbmeta would no longer match the changed partitions (%1), and no verified-boot key is assigned for %2.

Either assign the key for %2 under &quot;Verified-boot keys&quot; on the Signature page, or tick &quot;Pack with verification disabled&quot; there (for unlocked devices only).</translation>
    </message>
    <message>
        <source>Pack stopped: a verified-boot key is missing</source>
        <translation>Pack stopped: a verified-boot key is missing</translation>
    </message>
    <message>
        <source>the file cannot be read: %1</source>
        <translation>the file cannot be read: %1</translation>
    </message>
    <message>
        <source>the private key is protected by a passphrase; vbmeta is signed with an unencrypted PEM key</source>
        <translation>the private key is protected by a passphrase; vbmeta is signed with an unencrypted PEM key</translation>
    </message>
    <message>
        <source>the file holds no PEM private key (a certificate or a public key cannot sign)</source>
        <translation>the file holds no PEM private key (a certificate or a public key cannot sign)</translation>
    </message>
    <message>
        <source>the key is of type %1; vbmeta is signed with RSA keys</source>
        <translation>the key is of type %1; vbmeta is signed with RSA keys</translation>
    </message>
    <message>
        <source>it is an RSA key of %1 bits; %2 is signed with %3, which needs %4 bits</source>
        <translation>it is an RSA key of %1 bits; %2 is signed with %3, which needs %4 bits</translation>
    </message>
    <message>
        <source>it is an RSA key of %1 bits; vbmeta keys have 2048, 4096 or 8192 bits</source>
        <translation>it is an RSA key of %1 bits; vbmeta keys have 2048, 4096 or 8192 bits</translation>
    </message>
    <message>
        <source>its public exponent is not 65537, which vbmeta signing needs</source>
        <translation>its public exponent is not 65537, which vbmeta signing needs</translation>
    </message>
    <message>
        <source>it is not the key %1 chains %2 to: the bootloader checks %2 against the public key in the chain descriptor of %1 and would refuse %2 signed with this key</source>
        <translation>it is not the key %1 chains %2 to: the bootloader checks %2 against the public key in the chain descriptor of %1 and would refuse %2 signed with this key</translation>
    </message>
    <message>
        <source>Load a package to see the keys its vbmeta is signed with.</source>
        <translation>Load a package to see the keys its vbmeta is signed with.</translation>
    </message>
    <message>
        <source>The loaded package has no vbmeta: it carries no verified-boot metadata, and its pack needs no key.</source>
        <translation>The loaded package has no vbmeta: it carries no verified-boot metadata, and its pack needs no key.</translation>
    </message>
    <message>
        <source>vbmeta of the loaded package cannot be read (%1); the pack stops at it.</source>
        <translation>vbmeta of the loaded package cannot be read (%1); the pack stops at it.</translation>
    </message>
    <message>
        <source>When a partition that vbmeta covers has changed, the pack signs that vbmeta again with the key assigned here (an unencrypted PEM RSA private key). The key files stay where they are; only their paths are remembered.</source>
        <translation>When a partition that vbmeta covers has changed, the pack signs that vbmeta again with the key assigned here (an unencrypted PEM RSA private key). The key files stay where they are; only their paths are remembered.</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>no key assigned</source>
        <translation>no key assigned</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Choose...</translation>
    </message>
    <message>
        <source>Export public key...</source>
        <translation>Export public key...</translation>
    </message>
    <message>
        <source>Choose the verified-boot key of %1</source>
        <translation>Choose the verified-boot key of %1</translation>
    </message>
    <message>
        <source>PEM private keys (*.pem *.key);;All files (*)</source>
        <translation>PEM private keys (*.pem *.key);;All files (*)</translation>
    </message>
    <message>
        <source>This key cannot sign %1: %2</source>
        <translation>This key cannot sign %1: %2</translation>
    </message>
    <message>
        <source>The key is assigned until the next load, but the workspace&apos;s settings cannot keep it: %1</source>
        <translation>The key is assigned until the next load, but the workspace&apos;s settings cannot keep it: %1</translation>
    </message>
    <message>
        <source>Export the public key of %1</source>
        <translation>Export the public key of %1</translation>
    </message>
    <message>
        <source>Public keys (*.bin);;All files (*)</source>
        <translation>Public keys (*.bin);;All files (*)</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>The public key of %1 was written to %2 in the form a bootloader embeds.</source>
        <translation>The public key of %1 was written to %2 in the form a bootloader embeds.</translation>
    </message>
    <message>
        <source>A package packed with verification disabled carries vbmeta flags that tell the bootloader to skip verified boot. An unlocked device boots it without checking its partitions; a locked device refuses to boot it. Use it only on unlocked development devices.

Pack with verification disabled?</source>
        <translation>A package packed with verification disabled carries vbmeta flags that tell the bootloader to skip verified boot. An unlocked device boots it without checking its partitions; a locked device refuses to boot it. Use it only on unlocked development devices.

Pack with verification disabled?</translation>
    </message>
</context>
<context>
    <name>WrightbenchClass</name>
    <message>
        <source>Orvanix Imagewright</source>
        <translation>Orvanix Imagewright</translation>
    </message>
    <message>
        <source>Product Info</source>
        <translation>Product Info</translation>
    </message>
    <message>
        <source>Default Set</source>
        <translation>Default Set</translation>
    </message>
    <message>
        <source>Base Info</source>
        <translation>Base Info</translation>
    </message>
    <message>
        <source>System APK</source>
        <translation>System APK</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>Signature</translation>
    </message>
    <message>
        <source>KernelDTD</source>
        <translation>Kernel DTD</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Advance</source>
        <translation>Advance</translation>
    </message>
    <message>
        <source>Data&amp;&amp;Media</source>
        <translation>Data&amp;&amp;Media</translation>
    </message>
    <message>
        <source>DDR</source>
        <translation>DDR</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>Pack</source>
        <translation>Pack</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>CustomizationLevel</source>
        <translation>Customization Level</translation>
    </message>
    <message>
        <source>Pack Key image</source>
        <translation>Pack Key Image</translation>
    </message>
    <message>
        <source>Add MediaPartition</source>
        <translation>Add Media Partition</translation>
    </message>
    <message>
        <source>Add DataPartition</source>
        <translation>Add Data Partition</translation>
    </message>
    <message>
        <source>Get MediaNand Size</source>
        <translation>Get Media NAND Size</translation>
    </message>
    <message>
        <source>AddSystemPatch</source>
        <translation>Add System Patch</translation>
    </message>
    <message>
        <source>ExportSetting</source>
        <translation>Export Settings</translation>
    </message>
    <message>
        <source>ImportSetting</source>
        <translation>Import Settings</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
</context>
</TS>
