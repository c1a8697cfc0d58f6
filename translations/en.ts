<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>A tool for makers of Android set-top boxes: it unpacks a firmware upgrade package, lets you customise the product, its default settings, logos, apks, partitions, device tree and keys, and packs a new upgrade package.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beside it: imagewright-cli, the command-line companion, and libvellum, the device-tree annotation parser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Libraries it uses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Programs it starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Imagewright</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AnimationController</name>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open animation config file desc.txt!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The content of animation config file desc.txt isn&apos;t correct!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the FPS can&apos;t be equal to zero!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to get image in the directory &quot;%1&quot;!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open desc.txt!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowerBookmark</name>
    <message>
        <source>Browser bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Url</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfigItem</name>
    <message>
        <source>Unable to find %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to parse %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to open %1!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CustomizItemDlg</name>
    <message>
        <source>CustomizItemDlg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level Low(Unpack first Image level)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting Key(Setting burn key)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eidt DTD (modify dtd and dtb)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modify Partition Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace Uboot/Kernel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level High(Choose different unpack option)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Default Setting(Unpack system apk)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set MediaFile(add preset Media file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Product Information(Unpack system partition)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set DataFile(add preset Data file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Logo image(change logo)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Kernel/Recovery(Modify Kernel init file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eidt DDR(DDR Config)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DTS</name>
    <message>
        <source>DTS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Destoplayoutdlg</name>
    <message>
        <source>Hotseat layout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>packagename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>classname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>spanX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>spanY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>container</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DtdProp</name>
    <message>
        <source>DtdProp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Descripts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>please input hex data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>please input decimal data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>please choice above two options</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditWallpaperDialog</name>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set default wallpaper</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default wallpaper:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to get screen resolution.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cann&apos;t find background configuration file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The wallpaper %1 doesn&apos;t exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System wallpaper %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User wallpaper %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open jpg file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jpg Files (*.jpg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot load %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected image resolution(%1*%2) is lower than device screen resolution(%3*%4). It will result in poor quality display of device backgroud. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number of customize wallpaper cann&apos;t be larger than %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to copy %1 to %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to add the wallpaper %1 to %2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a wallpaper</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to remove the wallpaper %1 from %2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a wallpaper.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to find the default wallpaper!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportSettingFile</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Partition Size</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FindDialog</name>
    <message>
        <source>FindDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find What:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match Case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Prev</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot find &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PackThread</name>
    <message>
        <source>Pack system apk ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack system apk </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack system image...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack system.partition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack Media image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack Media.partition </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack Data image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack Data.partition </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack logo image...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack logo.partition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack recovery image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack recovery.partition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack boot image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack boot.partition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to pack images to complete image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail to copy file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack images to %1 ...</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Build.prop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KeyBoard map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Work Dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Root</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Init.rc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Init.orvanix.rc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Init.orvanix.board.rc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace Uboot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace Kernel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WifiConfig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cus_Config</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageBaseInfo</name>
    <message>
        <source>Partition Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modify</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageDataMedia</name>
    <message>
        <source>Media Partition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Partition Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Burn Verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenDir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Media File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Partition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data File</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageDdr</name>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bit31~Bit16</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bit15~Bit0</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageDefaultSet</name>
    <message>
        <source>Default Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screen Off Timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time Zone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input Method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HomePage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract Device Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This Set Extract the Device setting,you should set the Device with &quot;USB Debug&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ExportSetting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ImportSetting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browser bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hotseat layout</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageKernelDtd</name>
    <message>
        <source>DTD File:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Level:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>level1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>level2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>level3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>level4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit DTD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit DTS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gen DTB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prev</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>descripts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Propety</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Descripts:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jump</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageKeys</name>
    <message>
        <source>Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>if you want modify key name,chose the first column of table to modify or edit that key name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SetKeycfg</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageProductInfo</name>
    <message>
        <source>Product Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vendor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wallpaper</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Poweron Logo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootup Logo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Animation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageSignature</name>
    <message>
        <source>Signature Keys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default PWD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Assign PWD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OTA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Media</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OTA Signature Choose Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>extra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GenerateKeys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate fingerprints (SHA-256)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageSystemApk</name>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>An instance has already been running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvanix %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QTotalNandSize</name>
    <message>
        <source>QTotalNandSize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose Nand Disk:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReplaceFileDialog</name>
    <message>
        <source>ReplaceFileDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>modified date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file size(bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bootloader file (bootloader.partition u-boot.bin uboot.usb)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DDR file (DDR.usb ddr_init.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uboot.usb file (Uboot.usb u-boot-orig.bin Uboot_comp.usb u-boot-comp.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>boot.partition file (boot.partition boot.img)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file %1 doesn&apos;t exist in GetFileLastModifiedDateAndSize().</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select an item in the file list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>after replace, Pack image do not generate new boot.partition! do you want continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to copy %1!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UnpackThread</name>
    <message>
        <source>Unpack images ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack %1 failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack Media image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack Data image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack logo image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack logo.partition failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack recovery image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack recovery.partition failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack boot image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack boot.partition failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack system image ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack system.partition failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack bootanimation ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete old apk directory...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack system apk information ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack system apk failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load product infomation ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete former image file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creat new directory </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cd ./tmp failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>create tmp/level1 failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>create ./tmp/level2 failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete former data file ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack data image to DataExt4 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack DataExt4 to directory ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>image Convert to ext4 form failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>create ./tmp failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete former system file ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack system image to ext4 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack ext4 to directory ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack media.partition failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack data.partition failed</source>
        <translation type="unfinished"></translation>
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
</context>
<context>
    <name>Wrightbench</name>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading the new version ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download complete! Do you want to quit and install the new version?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>img Files (*.img)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack images ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Infomation changes failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brighntess value exceed range!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MediaPartition size is no!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DataPartition size is 0!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Patch package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zip Files (*.zip *.rar)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>create ./tmp/level2/patch failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy System Patch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy System Patch file ......</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open USB package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Img Files (*.img)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not Detect JDK environment! please instant JDK first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpack images ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>image size(Hex)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>partition size(Hex)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Uboot file failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The size &quot;%1&quot; in row %2 (%3) is not a hexadecimal number. Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>modify partition step1 failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>modify partition step2 failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modify partition size Success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open DDR failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read DDR failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to find %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to parse ./res/DDR/Version1.xml!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parse filed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hex</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not found!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DDR Version or chip type is wrong!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write DDR failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modify DDR setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no ddr parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save DDR Setting file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>xml Files (*.xml)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export to %1 success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>save %1 failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to open %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import DDR Setting File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not the version1 type file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import DDR setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import DDR setting success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>waring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the MID device is not find!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 size %2 is negative!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 size %2 is not a number!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 size %2 is too large: at most %3 GB!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to Add Media Partition?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to Add Data Partition?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you already have Media Partition!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you already have Data Partition!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>create ./tmp/level2/media failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>create ./tmp/level2/data failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete %1 ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to rmdir %1,is it empty dir?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to remove %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be added: the name is not allowed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not inside the partition folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The %1 has already existed. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to copy %1 to %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a local file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not apk file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the rc file is not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit build.prop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>build.prop is not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit init.rc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit init.orvanix.rc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit init.orvanix.board.rc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it already exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot create the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The apk %1 has already existed. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Apk %1 has already existed. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add apk(support multi-selection)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apk Files (*.apk)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder cannot be copied into itself</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot copy every file of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot remove the old %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot move the copy into place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Url</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>packagename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>classname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getHotseatLayout failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getBookMarks failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>save BookMarks failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>add HotseatLayout failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>add BookMarks failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>please select BookMark to delete!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>delete BookMarks failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>please select DestopLayout to delete!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>delete HotseatLayout failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Small</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Huge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setFontSize failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setLanguage failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setTimeZone failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setSreenOffTimeOut failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setTimeFormat failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setScreenBrightness failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setHomePage failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setDefaultInputMethod failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setDiskName failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setVendor failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setProduct failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setModel failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a hexadecimal value of %2 (at most %3): nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a decimal value of %2 (at most %3): nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open image %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The format of image isn&apos;t correct!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The power-on logo is invalid!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Startup logo is invalid!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot load %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open animation file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Animation Files (*.zip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to extract the animation file %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to copy %1 to %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open logo image file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Files (*.jpg *.png *.bmp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to load the input image to RGB16!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to convert the input image to RGB16!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open image file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pictures you load is not right! please check the picture!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to convert to RGB16 format? choose &quot;yes&quot; will convert to RGB16, choose &quot;no&quot; will convert to RGB24</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to convert the input image to RGB24!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write Image file failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dtsfile is not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to open DTS file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit DTD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dtd file is not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>U32</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>String</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>descripts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be parsed; correct it with Edit DTD. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The DTD file could not be parsed: nothing can be changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set values failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>first one!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>last one!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has too many values for this dialog: change it with Edit DTD.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>get Prop Value failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not generate dtb file! </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can not generate tarvo.dtb!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy tarvo.dtb failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate tarvo.dtb file success! </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate dtb file success! </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2 key)
  signed now by: %3
  the pack signs with: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pack would sign these apks with a key other than the one that signs them now; the device refuses such apks at boot unless its whole system is signed with the same key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack anyway</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Assign keys first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write keys.conf: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Key configration success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>keys.conf is not found,Please SetKeycfg first!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack %1 success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open ./tmp/level1/image.cfg: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create ./tmp/level1/imageKey.cfg failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack key image %1 failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack key image %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OTA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Media</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none (the default key signs)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unreadable certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no signed apk of this key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not unpacked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>assigned: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>in the system: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot copy %1 to %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (platform.x509.pem)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (platform.pk8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (media.x509.pem)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (media.pk8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (shared.x509.pem)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (shared.pk8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose pem file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose pk8 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (testkey.x509.pem releasekey.x509.pem)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PassWord files (testkey.pk8 releasekey.pk8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please input OTA signature key!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open prop!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate keys success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot generate keys: the recovery is not unpacked!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot generate keys!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot make %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create ./tmp/level2/DeviceSetting/</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot connect device,Please check your Tabel device usb_debug configration!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getFontSize failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getLanguage failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getTimeZone failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getTimeFormat failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getDefaultInputMethod failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>getHomePage failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export ProductInfoSetting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export DefaultSetting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open UBoot file failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Partition failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import ProductInfoSetting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import DefaultSetting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import PartitionSetting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select export Setting option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creat Setting path failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Setting file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zip Files (*.zip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Setting ......</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export ProductInfo Setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Default Setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Partition Setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write the settings archive %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Setting success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Setting File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot use the settings archive %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select import Setting option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the ProductInfo Setting is not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import ProductInfo Setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Default Setting is not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Default Setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Partition Setting is not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Partition Setting failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Setting success!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WrightbenchClass</name>
    <message>
        <source>Orvanix Imagewright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Base Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System APK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KernelDTD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data&amp;&amp;Media</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CustomizationLevel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pack Key image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add MediaPartition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add DataPartition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get MediaNand Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AddSystemPatch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ExportSetting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ImportSetting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
