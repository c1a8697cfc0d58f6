<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>A tool for makers of Android set-top boxes: it unpacks a firmware upgrade package, lets you customise the product, its default settings, logos, apks, partitions, device tree and keys, and packs a new upgrade package.</source>
        <translation>面向 Android 机顶盒厂商的固件定制工具：解包固件升级包，定制产品信息、默认设置、Logo、APK、分区、设备树和密钥，再打包生成新的升级包。</translation>
    </message>
    <message>
        <source>Beside it: imagewright-cli, the command-line companion, and libvellum, the device-tree annotation parser.</source>
        <translation>随附：命令行工具 imagewright-cli，以及设备树注释解析库 libvellum。</translation>
    </message>
    <message>
        <source>Libraries it uses</source>
        <translation>使用的库</translation>
    </message>
    <message>
        <source>Programs it starts</source>
        <translation>调用的外部程序</translation>
    </message>
    <message>
        <source>About Imagewright</source>
        <translation>关于 Imagewright</translation>
    </message>
</context>
<context>
    <name>AnimationController</name>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Unable to open animation config file desc.txt!</source>
        <translation>无法打开动画配置文件 desc.txt！</translation>
    </message>
    <message>
        <source>The content of animation config file desc.txt isn&apos;t correct!</source>
        <translation>动画配置文件 desc.txt 的内容不正确！</translation>
    </message>
    <message>
        <source>the FPS can&apos;t be equal to zero!</source>
        <translation>帧率不能为 0！</translation>
    </message>
    <message>
        <source>Unable to get image in the directory &quot;%1&quot;!</source>
        <translation>目录“%1”中没有可用的图片！</translation>
    </message>
    <message>
        <source>Unable to open desc.txt!</source>
        <translation>无法打开 desc.txt！</translation>
    </message>
</context>
<context>
    <name>BrowerBookmark</name>
    <message>
        <source>Browser bookmark</source>
        <translation>浏览器书签</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>网址</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>ChangesDialog</name>
    <message>
        <source>Changes</source>
        <translation>改动</translation>
    </message>
    <message>
        <source>This report is also kept in %1</source>
        <translation>这份报告也保存在 %1</translation>
    </message>
</context>
<context>
    <name>ConfigItem</name>
    <message>
        <source>Unable to find %1!</source>
        <translation>无法找到 %1！</translation>
    </message>
    <message>
        <source>Failed to parse %1!</source>
        <translation>无法解析 %1！</translation>
    </message>
    <message>
        <source>Failed to open %1!</source>
        <translation>无法打开 %1！</translation>
    </message>
</context>
<context>
    <name>CustomizItemDlg</name>
    <message>
        <source>CustomizItemDlg</source>
        <translation>定制级别</translation>
    </message>
    <message>
        <source>Level Low(Unpack first Image level)</source>
        <translation>低级（只解包第一级镜像）</translation>
    </message>
    <message>
        <source>Setting Key(Setting burn key)</source>
        <translation>设置密钥（设置烧录密钥）</translation>
    </message>
    <message>
        <source>Eidt DTD (modify dtd and dtb)</source>
        <translation>编辑 DTD（修改 DTD 和 DTB）</translation>
    </message>
    <message>
        <source>Modify Partition Table</source>
        <translation>修改分区表</translation>
    </message>
    <message>
        <source>Replace Uboot/Kernel</source>
        <translation>替换 U-Boot/内核</translation>
    </message>
    <message>
        <source>Level High(Choose different unpack option)</source>
        <translation>高级（选择不同的解包选项）</translation>
    </message>
    <message>
        <source>Set Default Setting(Unpack system apk)</source>
        <translation>设置默认设置（解包系统 APK）</translation>
    </message>
    <message>
        <source>Set MediaFile(add preset Media file)</source>
        <translation>设置媒体文件（添加预置媒体文件）</translation>
    </message>
    <message>
        <source>Set Product Information(Unpack system partition)</source>
        <translation>设置产品信息（解包 system 分区）</translation>
    </message>
    <message>
        <source>Set DataFile(add preset Data file)</source>
        <translation>设置数据文件（添加预置数据文件）</translation>
    </message>
    <message>
        <source>Set Logo image(change logo)</source>
        <translation>设置 Logo 图片（更换 Logo）</translation>
    </message>
    <message>
        <source>Set Kernel/Recovery(Modify Kernel init file)</source>
        <translation>设置内核/Recovery（修改内核 init 文件）</translation>
    </message>
    <message>
        <source>Eidt DDR(DDR Config)</source>
        <translation>编辑 DDR（DDR 配置）</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>DTS</name>
    <message>
        <source>DTS</source>
        <translation>文本编辑</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Failed to save %1: %2</source>
        <translation>保存 %1 失败：%2</translation>
    </message>
    <message>
        <source>%1 is kept one byte per character (Latin-1), which cannot hold some of the characters typed. Save it as UTF-8 instead?</source>
        <translation>%1 以每个字符一个字节（Latin-1）的方式保存，无法容纳输入的部分字符。改为以 UTF-8 保存吗？</translation>
    </message>
</context>
<context>
    <name>Destoplayoutdlg</name>
    <message>
        <source>Hotseat layout</source>
        <translation>底部快捷栏布局</translation>
    </message>
    <message>
        <source>packagename</source>
        <translation>包名</translation>
    </message>
    <message>
        <source>classname</source>
        <translation>类名</translation>
    </message>
    <message>
        <source>screen</source>
        <translation>屏幕</translation>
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
        <translation>横跨列数</translation>
    </message>
    <message>
        <source>spanY</source>
        <translation>横跨行数</translation>
    </message>
    <message>
        <source>type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>container</source>
        <translation>容器</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>DtdProp</name>
    <message>
        <source>DtdProp</source>
        <translation>DTD 属性</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Descripts</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>值</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>please input hex data</source>
        <translation>请输入十六进制数（以 0x 开头）</translation>
    </message>
    <message>
        <source>please input decimal data</source>
        <translation>请输入十进制数</translation>
    </message>
    <message>
        <source>please choice above two options</source>
        <translation>请至少选择两个选项</translation>
    </message>
</context>
<context>
    <name>EditWallpaperDialog</name>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Set default wallpaper</source>
        <translation>设为默认壁纸</translation>
    </message>
    <message>
        <source>Default wallpaper:</source>
        <translation>默认壁纸：</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Unable to get screen resolution.</source>
        <translation>无法获取屏幕分辨率。</translation>
    </message>
    <message>
        <source>Cann&apos;t find background configuration file!</source>
        <translation>找不到壁纸配置文件！</translation>
    </message>
    <message>
        <source>The wallpaper %1 doesn&apos;t exist!</source>
        <translation>壁纸 %1 不存在！</translation>
    </message>
    <message>
        <source>System wallpaper %1</source>
        <translation>系统壁纸 %1</translation>
    </message>
    <message>
        <source>User wallpaper %1</source>
        <translation>用户壁纸 %1</translation>
    </message>
    <message>
        <source>Open jpg file</source>
        <translation>打开 jpg 文件</translation>
    </message>
    <message>
        <source>jpg Files (*.jpg)</source>
        <translation>jpg 文件 (*.jpg)</translation>
    </message>
    <message>
        <source>Cannot load %1.</source>
        <translation>无法加载 %1。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>The selected image resolution(%1*%2) is lower than device screen resolution(%3*%4). It will result in poor quality display of device backgroud. Do you want to continue?</source>
        <translation>所选图片分辨率（%1*%2）低于设备屏幕分辨率（%3*%4），设备壁纸显示效果会变差。是否继续？</translation>
    </message>
    <message>
        <source>The number of customize wallpaper cann&apos;t be larger than %1!</source>
        <translation>自定义壁纸数量不能超过 %1！</translation>
    </message>
    <message>
        <source>Unable to copy %1 to %2: %3</source>
        <translation>无法把 %1 复制到 %2：%3</translation>
    </message>
    <message>
        <source>Unable to add the wallpaper %1 to %2!</source>
        <translation>无法把壁纸 %1 加入 %2！</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Please select a wallpaper</source>
        <translation>请选择一张壁纸</translation>
    </message>
    <message>
        <source>Unable to remove the wallpaper %1 from %2!</source>
        <translation>无法从 %2 中移除壁纸 %1！</translation>
    </message>
    <message>
        <source>Please select a wallpaper.</source>
        <translation>请选择一张壁纸。</translation>
    </message>
    <message>
        <source>Unable to find the default wallpaper!</source>
        <translation>找不到默认壁纸！</translation>
    </message>
    <message>
        <source>cannot read %1 as a picture</source>
        <translation>无法将 %1 读取为图片</translation>
    </message>
    <message>
        <source>cannot write a %1 picture</source>
        <translation>无法写入 %1 格式的图片</translation>
    </message>
</context>
<context>
    <name>ExportSettingFile</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Product Information</source>
        <translation>产品信息</translation>
    </message>
    <message>
        <source>Default Setting</source>
        <translation>默认设置</translation>
    </message>
    <message>
        <source>Partition Size</source>
        <translation>分区大小</translation>
    </message>
</context>
<context>
    <name>FileTreeModel</name>
    <message>
        <source>en_US</source>
        <comment>locale name</comment>
        <extracomment>The locale of this translation&apos;s language (dates and sizes follow it): en_US, zh_CN ...</extracomment>
        <translation>zh_CN</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>链接</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>%1 file</source>
        <extracomment>A file&apos;s kind by its suffix: &quot;TXT file&quot;</extracomment>
        <translation>%1 文件</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
</context>
<context>
    <name>FindDialog</name>
    <message>
        <source>FindDialog</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Find What:</source>
        <translation>查找内容：</translation>
    </message>
    <message>
        <source>Match Case</source>
        <translation>区分大小写</translation>
    </message>
    <message>
        <source>Find Prev</source>
        <translation>查找上一个</translation>
    </message>
    <message>
        <source>Find Next</source>
        <translation>查找下一个</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Cannot find &quot;%1&quot;</source>
        <translation>找不到“%1”</translation>
    </message>
</context>
<context>
    <name>PackThread</name>
    <message>
        <source>Pack system apk ...</source>
        <translation>正在打包系统 APK ...</translation>
    </message>
    <message>
        <source>Fail to pack system apk </source>
        <translation>打包系统 APK 失败</translation>
    </message>
    <message>
        <source>Pack system image...</source>
        <translation>正在打包 system 镜像...</translation>
    </message>
    <message>
        <source>Fail to pack system.partition</source>
        <translation>打包 system.partition 失败</translation>
    </message>
    <message>
        <source>Pack Media image ...</source>
        <translation>正在打包媒体镜像 ...</translation>
    </message>
    <message>
        <source>Fail to pack Media.partition </source>
        <translation>打包 Media.partition 失败</translation>
    </message>
    <message>
        <source>Pack Data image ...</source>
        <translation>正在打包数据镜像 ...</translation>
    </message>
    <message>
        <source>Fail to pack Data.partition </source>
        <translation>打包 Data.partition 失败</translation>
    </message>
    <message>
        <source>Pack logo image...</source>
        <translation>正在打包 Logo 镜像...</translation>
    </message>
    <message>
        <source>Fail to pack logo.partition</source>
        <translation>打包 logo.partition 失败</translation>
    </message>
    <message>
        <source>Pack recovery image ...</source>
        <translation>正在打包 recovery 镜像 ...</translation>
    </message>
    <message>
        <source>Fail to pack recovery.partition</source>
        <translation>打包 recovery.partition 失败</translation>
    </message>
    <message>
        <source>Pack boot image ...</source>
        <translation>正在打包 boot 镜像 ...</translation>
    </message>
    <message>
        <source>Fail to pack boot.partition</source>
        <translation>打包 boot.partition 失败</translation>
    </message>
    <message>
        <source>Fail to pack images to complete image</source>
        <translation>将各镜像打包成完整升级包失败</translation>
    </message>
    <message>
        <source>Pack success</source>
        <translation>打包成功</translation>
    </message>
    <message>
        <source>Fail to copy file %1</source>
        <translation>复制文件 %1 失败</translation>
    </message>
    <message>
        <source>Pack images to %1 ...</source>
        <translation>正在打包镜像到 %1 ...</translation>
    </message>
    <message>
        <source>Generate DTB ...</source>
        <translation>正在生成 DTB ...</translation>
    </message>
    <message>
        <source>Fail to generate the DTB: %1</source>
        <translation>生成 DTB 失败：%1</translation>
    </message>
    <message>
        <source>Pack %1 image ...</source>
        <translation>正在打包 %1 镜像 ...</translation>
    </message>
    <message>
        <source>Fail to pack super.partition: %1</source>
        <translation>打包 super.partition 失败：%1</translation>
    </message>
    <message>
        <source>Pack vendor_boot image ...</source>
        <translation>正在打包 vendor_boot 镜像 ...</translation>
    </message>
    <message>
        <source>Fail to pack vendor_boot.partition: %1</source>
        <translation>打包 vendor_boot.partition 失败：%1</translation>
    </message>
    <message>
        <source>Check verified boot metadata ...</source>
        <translation>检查验证启动元数据 ...</translation>
    </message>
    <message>
        <source>Fail to update vbmeta: %1</source>
        <translation>更新 vbmeta 失败：%1</translation>
    </message>
    <message>
        <source>Verified boot metadata updated</source>
        <translation>验证启动元数据已更新</translation>
    </message>
</context>
<context>
    <name>PageAdvance</name>
    <message>
        <source>Rootfs</source>
        <translation>根文件系统</translation>
    </message>
    <message>
        <source>Build.prop</source>
        <translation>Build.prop</translation>
    </message>
    <message>
        <source>KeyBoard map</source>
        <translation>按键映射</translation>
    </message>
    <message>
        <source>Open Work Dir</source>
        <translation>打开工作目录</translation>
    </message>
    <message>
        <source>System</source>
        <translation>系统</translation>
    </message>
    <message>
        <source>Root</source>
        <translation>根目录</translation>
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
        <translation>替换镜像</translation>
    </message>
    <message>
        <source>Replace Uboot</source>
        <translation>替换 U-Boot</translation>
    </message>
    <message>
        <source>Replace Kernel</source>
        <translation>替换内核</translation>
    </message>
    <message>
        <source>WifiConfig</source>
        <translation>WiFi 配置</translation>
    </message>
    <message>
        <source>Cus_Config</source>
        <translation>自定义配置</translation>
    </message>
</context>
<context>
    <name>PageBaseInfo</name>
    <message>
        <source>Partition Table</source>
        <translation>分区表</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>修改</translation>
    </message>
</context>
<context>
    <name>PageDataMedia</name>
    <message>
        <source>Media Partition</source>
        <translation>媒体分区</translation>
    </message>
    <message>
        <source>Partition Size:</source>
        <translation>分区大小：</translation>
    </message>
    <message>
        <source>Burn Verify</source>
        <translation>烧录校验</translation>
    </message>
    <message>
        <source>OpenDir</source>
        <translation>打开目录</translation>
    </message>
    <message>
        <source>Media File</source>
        <translation>媒体文件</translation>
    </message>
    <message>
        <source>Data Partition</source>
        <translation>数据分区</translation>
    </message>
    <message>
        <source>Data File</source>
        <translation>数据文件</translation>
    </message>
</context>
<context>
    <name>PageDdr</name>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>描述：</translation>
    </message>
    <message>
        <source>Value:</source>
        <translation>值：</translation>
    </message>
    <message>
        <source>Bit31~Bit16</source>
        <translation>位31~位16</translation>
    </message>
    <message>
        <source>Bit15~Bit0</source>
        <translation>位15~位0</translation>
    </message>
</context>
<context>
    <name>PageDefaultSet</name>
    <message>
        <source>Default Setting</source>
        <translation>默认设置</translation>
    </message>
    <message>
        <source>Screen Off Timeout</source>
        <translation>屏幕休眠时间</translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation>字体大小</translation>
    </message>
    <message>
        <source>Time Zone</source>
        <translation>时区</translation>
    </message>
    <message>
        <source>Time Format</source>
        <translation>时间格式</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Input Method</source>
        <translation>输入法</translation>
    </message>
    <message>
        <source>HomePage</source>
        <translation>浏览器主页</translation>
    </message>
    <message>
        <source>Extract Device Setting</source>
        <translation>提取设备设置</translation>
    </message>
    <message>
        <source>This Set Extract the Device setting,you should set the Device with &quot;USB Debug&quot;</source>
        <translation>从已连接的设备提取设置，设备需先开启“USB 调试”</translation>
    </message>
    <message>
        <source>Extract Setting</source>
        <translation>提取设置</translation>
    </message>
    <message>
        <source>ExportSetting</source>
        <translation>导出设置</translation>
    </message>
    <message>
        <source>ImportSetting</source>
        <translation>导入设置</translation>
    </message>
    <message>
        <source>Browser bookmark</source>
        <translation>浏览器书签</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Hotseat layout</source>
        <translation>底部快捷栏布局</translation>
    </message>
</context>
<context>
    <name>PageKernelDtd</name>
    <message>
        <source>DTD File:</source>
        <translation>DTD 文件：</translation>
    </message>
    <message>
        <source>Show Level:</source>
        <translation>显示级别：</translation>
    </message>
    <message>
        <source>level1</source>
        <translation>级别1</translation>
    </message>
    <message>
        <source>level2</source>
        <translation>级别2</translation>
    </message>
    <message>
        <source>level3</source>
        <translation>级别3</translation>
    </message>
    <message>
        <source>level4</source>
        <translation>级别4</translation>
    </message>
    <message>
        <source>Edit DTD</source>
        <translation>编辑 DTD</translation>
    </message>
    <message>
        <source>Edit DTS</source>
        <translation>编辑 DTS</translation>
    </message>
    <message>
        <source>Gen DTB</source>
        <translation>生成 DTB</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>上一个</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>descripts</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Propety</source>
        <translation>属性</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <source>Descripts:</source>
        <translation>描述：</translation>
    </message>
    <message>
        <source>Value:</source>
        <translation>值：</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>jump</source>
        <translation>跳转</translation>
    </message>
</context>
<context>
    <name>PageKeys</name>
    <message>
        <source>Key</source>
        <translation>密钥</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>if you want modify key name,chose the first column of table to modify or edit that key name</source>
        <translation>如需修改密钥名称，请在表格第一列中选中并编辑该密钥名称</translation>
    </message>
    <message>
        <source>SetKeycfg</source>
        <translation>设置密钥配置</translation>
    </message>
</context>
<context>
    <name>PageProductInfo</name>
    <message>
        <source>Product Information</source>
        <translation>产品信息</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>磁盘名称</translation>
    </message>
    <message>
        <source>Vendor</source>
        <translation>厂商</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>产品</translation>
    </message>
    <message>
        <source>Wallpaper</source>
        <translation>壁纸</translation>
    </message>
    <message>
        <source>Poweron Logo</source>
        <translation>上电 Logo</translation>
    </message>
    <message>
        <source>Bootup Logo</source>
        <translation>开机 Logo</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>开机动画</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>PageSignature</name>
    <message>
        <source>Signature Keys</source>
        <translation>签名密钥</translation>
    </message>
    <message>
        <source>Default PWD</source>
        <translation>默认密钥</translation>
    </message>
    <message>
        <source>Assign PWD</source>
        <translation>指定密钥</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>OTA 升级</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>平台</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>媒体</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>共享</translation>
    </message>
    <message>
        <source>OTA Signature Choose Key</source>
        <translation>OTA 签名密钥选择</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>密钥</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>extra</source>
        <translation>额外密钥</translation>
    </message>
    <message>
        <source>GenerateKeys</source>
        <translation>生成密钥</translation>
    </message>
    <message>
        <source>Certificate fingerprints (SHA-256)</source>
        <translation>证书指纹 (SHA-256)</translation>
    </message>
    <message>
        <source>Verified-boot keys</source>
        <translation>验证启动密钥</translation>
    </message>
    <message>
        <source>Pack with verification disabled</source>
        <translation>打包时禁用验证</translation>
    </message>
</context>
<context>
    <name>PageSystemApk</name>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>An instance has already been running.</source>
        <translation>程序已经在运行。</translation>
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
        <translation>存储容量</translation>
    </message>
    <message>
        <source>Please choose Nand Disk:</source>
        <translation>请选择 Nand 磁盘：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>ReplaceFileDialog</name>
    <message>
        <source>ReplaceFileDialog</source>
        <translation>替换文件</translation>
    </message>
    <message>
        <source>Replace files</source>
        <translation>替换文件</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>file name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>modified date</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>file size(bytes)</source>
        <translation>文件大小（字节）</translation>
    </message>
    <message>
        <source>bootloader file (bootloader.partition u-boot.bin uboot.usb)</source>
        <translation>引导程序文件 (bootloader.partition u-boot.bin uboot.usb)</translation>
    </message>
    <message>
        <source>DDR file (DDR.usb ddr_init.bin)</source>
        <translation>DDR 文件 (DDR.usb ddr_init.bin)</translation>
    </message>
    <message>
        <source>Uboot.usb file (Uboot.usb u-boot-orig.bin Uboot_comp.usb u-boot-comp.bin)</source>
        <translation>Uboot.usb 文件 (Uboot.usb u-boot-orig.bin Uboot_comp.usb u-boot-comp.bin)</translation>
    </message>
    <message>
        <source>boot.partition file (boot.partition boot.img)</source>
        <translation>boot.partition 文件 (boot.partition boot.img)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>the file %1 doesn&apos;t exist in GetFileLastModifiedDateAndSize().</source>
        <translation>文件 %1 不存在（GetFileLastModifiedDateAndSize()）。</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Please select an item in the file list.</source>
        <translation>请在文件列表中选择一项。</translation>
    </message>
    <message>
        <source>Replace %1</source>
        <translation>替换 %1</translation>
    </message>
    <message>
        <source>after replace, Pack image do not generate new boot.partition! do you want continue?</source>
        <translation>替换后，打包时将不再生成新的 boot.partition！是否继续？</translation>
    </message>
    <message>
        <source>Unable to copy %1!</source>
        <translation>无法复制 %1！</translation>
    </message>
</context>
<context>
    <name>UnpackThread</name>
    <message>
        <source>Unpack images ...</source>
        <translation>正在解包镜像 ...</translation>
    </message>
    <message>
        <source>Unpack %1 failed</source>
        <translation>解包 %1 失败</translation>
    </message>
    <message>
        <source>Unpack Media image ...</source>
        <translation>正在解包媒体镜像 ...</translation>
    </message>
    <message>
        <source>Unpack Data image ...</source>
        <translation>正在解包数据镜像 ...</translation>
    </message>
    <message>
        <source>Unpack logo image ...</source>
        <translation>正在解包 Logo 镜像 ...</translation>
    </message>
    <message>
        <source>Unpack logo.partition failed</source>
        <translation>解包 logo.partition 失败</translation>
    </message>
    <message>
        <source>Unpack recovery image ...</source>
        <translation>正在解包 recovery 镜像 ...</translation>
    </message>
    <message>
        <source>Unpack recovery.partition failed!</source>
        <translation>解包 recovery.partition 失败！</translation>
    </message>
    <message>
        <source>Unpack boot image ...</source>
        <translation>正在解包 boot 镜像 ...</translation>
    </message>
    <message>
        <source>Unpack boot.partition failed</source>
        <translation>解包 boot.partition 失败</translation>
    </message>
    <message>
        <source>Unpack system image ...</source>
        <translation>正在解包 system 镜像 ...</translation>
    </message>
    <message>
        <source>Unpack system.partition failed</source>
        <translation>解包 system.partition 失败</translation>
    </message>
    <message>
        <source>Unpack bootanimation ...</source>
        <translation>正在解包开机动画 ...</translation>
    </message>
    <message>
        <source>Delete old apk directory...</source>
        <translation>正在删除旧的 APK 目录...</translation>
    </message>
    <message>
        <source>Unpack system apk information ...</source>
        <translation>正在解包系统 APK 信息 ...</translation>
    </message>
    <message>
        <source>Unpack system apk failed</source>
        <translation>解包系统 APK 失败</translation>
    </message>
    <message>
        <source>Load product infomation ...</source>
        <translation>正在加载产品信息 ...</translation>
    </message>
    <message>
        <source>Unpack success!</source>
        <translation>解包成功！</translation>
    </message>
    <message>
        <source>Delete former image file</source>
        <translation>正在删除之前的镜像文件</translation>
    </message>
    <message>
        <source>Creat new directory </source>
        <translation>正在创建新目录</translation>
    </message>
    <message>
        <source>cd ./tmp failed!</source>
        <translation>进入 ./tmp 失败！</translation>
    </message>
    <message>
        <source>create tmp/level1 failed!</source>
        <translation>创建 tmp/level1 失败！</translation>
    </message>
    <message>
        <source>create ./tmp/level2 failed!</source>
        <translation>创建 ./tmp/level2 失败！</translation>
    </message>
    <message>
        <source>Delete former data file ...</source>
        <translation>正在删除之前的数据文件 ...</translation>
    </message>
    <message>
        <source>Unpack data image to DataExt4 ...</source>
        <translation>正在将数据镜像转换为 DataExt4 ...</translation>
    </message>
    <message>
        <source>Unpack DataExt4 to directory ...</source>
        <translation>正在将 DataExt4 解包到目录 ...</translation>
    </message>
    <message>
        <source>image Convert to ext4 form failed!</source>
        <translation>镜像转换为 ext4 格式失败！</translation>
    </message>
    <message>
        <source>create ./tmp failed!</source>
        <translation>创建 ./tmp 失败！</translation>
    </message>
    <message>
        <source>Delete former system file ...</source>
        <translation>正在删除之前的 system 文件 ...</translation>
    </message>
    <message>
        <source>Unpack system image to ext4 ...</source>
        <translation>正在将 system 镜像转换为 ext4 ...</translation>
    </message>
    <message>
        <source>Unpack ext4 to directory ...</source>
        <translation>正在将 ext4 解包到目录 ...</translation>
    </message>
    <message>
        <source>Unpack media.partition failed</source>
        <translation>解包 media.partition 失败</translation>
    </message>
    <message>
        <source>Unpack data.partition failed</source>
        <translation>解包 data.partition 失败</translation>
    </message>
    <message>
        <source>Check %1 ...</source>
        <translation>正在检查 %1 ...</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>无法读取 %1。</translation>
    </message>
    <message>
        <source>%1 is not an upgrade package.</source>
        <translation>%1 不是升级包。</translation>
    </message>
    <message>
        <source>%1 is an upgrade package of a newer format that this program cannot read.</source>
        <translation>%1 是本程序无法读取的较新格式的升级包。</translation>
    </message>
    <message>
        <source>%1 is damaged: it is incomplete or its contents do not match their checksums.</source>
        <translation>%1 已损坏：文件不完整，或其内容与校验和不符。</translation>
    </message>
    <message>
        <source>The current work tree was kept as it was; the run log has the details.</source>
        <translation>当前工作目录保持原样；详细信息请查看运行日志。</translation>
    </message>
    <message>
        <source>The work tree ./tmp cannot be replaced: %1</source>
        <translation>无法替换工作目录 ./tmp：%1</translation>
    </message>
    <message>
        <source>Unpack super image ...</source>
        <translation>正在解包 super 镜像 ...</translation>
    </message>
    <message>
        <source>Unpack %1 image ...</source>
        <translation>正在解包 %1 镜像 ...</translation>
    </message>
    <message>
        <source>Unpack super.partition failed: %1</source>
        <translation>解包 super.partition 失败：%1</translation>
    </message>
    <message>
        <source>Unpack vendor_boot image ...</source>
        <translation>正在解包 vendor_boot 镜像 ...</translation>
    </message>
    <message>
        <source>Unpack vendor_boot.partition failed: %1</source>
        <translation>解包 vendor_boot.partition 失败：%1</translation>
    </message>
</context>
<context>
    <name>Wrightbench</name>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Unpack Error</source>
        <translation>解包错误</translation>
    </message>
    <message>
        <source>Pack Error</source>
        <translation>打包错误</translation>
    </message>
    <message>
        <source>Unpack success</source>
        <translation>解包成功</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Unpack success!</source>
        <translation>解包成功！</translation>
    </message>
    <message>
        <source>Pack success</source>
        <translation>打包成功</translation>
    </message>
    <message>
        <source>Pack success!</source>
        <translation>打包成功！</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Downloading the new version ...</source>
        <translation>正在下载新版本 ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Download complete! Do you want to quit and install the new version?</source>
        <translation>下载完成！是否退出并安装新版本？</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>下载失败！</translation>
    </message>
    <message>
        <source>Pack package</source>
        <translation>打包升级包</translation>
    </message>
    <message>
        <source>img Files (*.img)</source>
        <translation>镜像文件 (*.img)</translation>
    </message>
    <message>
        <source>Pack images ...</source>
        <translation>正在打包镜像 ...</translation>
    </message>
    <message>
        <source>Save Infomation changes failed!</source>
        <translation>保存信息修改失败！</translation>
    </message>
    <message>
        <source>Brighntess value exceed range!</source>
        <translation>亮度值超出范围！</translation>
    </message>
    <message>
        <source>MediaPartition size is no!</source>
        <translation>媒体分区大小无效！</translation>
    </message>
    <message>
        <source>DataPartition size is 0!</source>
        <translation>数据分区大小为 0！</translation>
    </message>
    <message>
        <source>Open Patch package</source>
        <translation>打开补丁包</translation>
    </message>
    <message>
        <source>Zip Files (*.zip *.rar)</source>
        <translation>压缩文件 (*.zip *.rar)</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>create ./tmp/level2/patch failed!</source>
        <translation>创建 ./tmp/level2/patch 失败！</translation>
    </message>
    <message>
        <source>Copy System Patch</source>
        <translation>复制系统补丁</translation>
    </message>
    <message>
        <source>Copy System Patch file ......</source>
        <translation>正在复制系统补丁文件 ......</translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <translation>导入失败：%1</translation>
    </message>
    <message>
        <source>success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Import success!</source>
        <translation>导入成功！</translation>
    </message>
    <message>
        <source>Open USB package</source>
        <translation>打开 USB 升级包</translation>
    </message>
    <message>
        <source>Img Files (*.img)</source>
        <translation>镜像文件 (*.img)</translation>
    </message>
    <message>
        <source>Do not Detect JDK environment! please instant JDK first</source>
        <translation>未检测到 JDK 环境！请先安装 JDK</translation>
    </message>
    <message>
        <source>Unpack images ...</source>
        <translation>正在解包镜像 ...</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>image size(Hex)</source>
        <translation>镜像大小（十六进制）</translation>
    </message>
    <message>
        <source>partition size(Hex)</source>
        <translation>分区大小（十六进制）</translation>
    </message>
    <message>
        <source>Open Uboot file failed!</source>
        <translation>打开 U-Boot 文件失败！</translation>
    </message>
    <message>
        <source>The size &quot;%1&quot; in row %2 (%3) is not a hexadecimal number. Nothing was changed.</source>
        <translation>第 %2 行（%3）的大小“%1”不是十六进制数，未做任何修改。</translation>
    </message>
    <message>
        <source>modify partition step1 failed!</source>
        <translation>修改分区第 1 步失败！</translation>
    </message>
    <message>
        <source>modify partition step2 failed!</source>
        <translation>修改分区第 2 步失败！</translation>
    </message>
    <message>
        <source>Modify partition size Success!</source>
        <translation>修改分区大小成功！</translation>
    </message>
    <message>
        <source>Open DDR failed!</source>
        <translation>打开 DDR 失败！</translation>
    </message>
    <message>
        <source>Read DDR failed!</source>
        <translation>读取 DDR 失败！</translation>
    </message>
    <message>
        <source>Unable to find %1!</source>
        <translation>无法找到 %1！</translation>
    </message>
    <message>
        <source>Failed to parse ./res/DDR/Version1.xml!</source>
        <translation>无法解析 ./res/DDR/Version1.xml！</translation>
    </message>
    <message>
        <source>Parse filed: %1</source>
        <translation>解析失败：%1</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>Dec</source>
        <translation>十进制</translation>
    </message>
    <message>
        <source>info</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Not found!</source>
        <translation>未找到！</translation>
    </message>
    <message>
        <source>DDR Version or chip type is wrong!</source>
        <translation>DDR 版本或芯片类型错误！</translation>
    </message>
    <message>
        <source>Write DDR failed!</source>
        <translation>写入 DDR 失败！</translation>
    </message>
    <message>
        <source>Modify DDR setting failed!</source>
        <translation>修改 DDR 设置失败！</translation>
    </message>
    <message>
        <source>there is no ddr parameter</source>
        <translation>没有 DDR 参数</translation>
    </message>
    <message>
        <source>Save DDR Setting file</source>
        <translation>保存 DDR 设置文件</translation>
    </message>
    <message>
        <source>xml Files (*.xml)</source>
        <translation>XML 文件 (*.xml)</translation>
    </message>
    <message>
        <source>Export to %1 success!</source>
        <translation>导出到 %1 成功！</translation>
    </message>
    <message>
        <source>save %1 failed!</source>
        <translation>保存 %1 失败！</translation>
    </message>
    <message>
        <source>Failed to open %1!</source>
        <translation>无法打开 %1！</translation>
    </message>
    <message>
        <source>Import DDR Setting File</source>
        <translation>导入 DDR 设置文件</translation>
    </message>
    <message>
        <source>%1 is not the version1 type file!</source>
        <translation>%1 不是 version1 类型的文件！</translation>
    </message>
    <message>
        <source>Import DDR setting failed!</source>
        <translation>导入 DDR 设置失败！</translation>
    </message>
    <message>
        <source>Import DDR setting success!</source>
        <translation>导入 DDR 设置成功！</translation>
    </message>
    <message>
        <source>waring</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>the MID device is not find!</source>
        <translation>未找到 MID 设备！</translation>
    </message>
    <message>
        <source>%1 size %2 is negative!</source>
        <translation>%1 大小 %2 为负数！</translation>
    </message>
    <message>
        <source>%1 size %2 is not a number!</source>
        <translation>%1 大小 %2 不是有效数字！</translation>
    </message>
    <message>
        <source>%1 size %2 is too large: at most %3 GB!</source>
        <translation>%1 大小 %2 过大：最多 %3 GB！</translation>
    </message>
    <message>
        <source>Do you want to Add Media Partition?</source>
        <translation>是否添加媒体分区？</translation>
    </message>
    <message>
        <source>Do you want to Add Data Partition?</source>
        <translation>是否添加数据分区？</translation>
    </message>
    <message>
        <source>you already have Media Partition!</source>
        <translation>已经存在媒体分区！</translation>
    </message>
    <message>
        <source>you already have Data Partition!</source>
        <translation>已经存在数据分区！</translation>
    </message>
    <message>
        <source>create ./tmp/level2/media failed!</source>
        <translation>创建 ./tmp/level2/media 失败！</translation>
    </message>
    <message>
        <source>create ./tmp/level2/data failed!</source>
        <translation>创建 ./tmp/level2/data 失败！</translation>
    </message>
    <message>
        <source>Add file</source>
        <translation>添加文件</translation>
    </message>
    <message>
        <source>Del dir</source>
        <translation>删除目录</translation>
    </message>
    <message>
        <source>Del file</source>
        <translation>删除文件</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Do you want to delete %1 ?</source>
        <translation>是否删除 %1？</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Failed to rmdir %1,is it empty dir?</source>
        <translation>删除目录 %1 失败，目录是否为空？</translation>
    </message>
    <message>
        <source>Failed to remove %1</source>
        <translation>删除 %1 失败</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>%1 cannot be added: the name is not allowed.</source>
        <translation>无法添加 %1：不允许使用该名称。</translation>
    </message>
    <message>
        <source>%1 is not inside the partition folder.</source>
        <translation>%1 不在分区目录内。</translation>
    </message>
    <message>
        <source>The %1 has already existed. Do you want to replace it?</source>
        <translation>%1 已存在，是否替换？</translation>
    </message>
    <message>
        <source>Failed to copy %1 to %2: %3</source>
        <translation>复制 %1 到 %2 失败：%3</translation>
    </message>
    <message>
        <source>%1 is not a local file.</source>
        <translation>%1 不是本地文件。</translation>
    </message>
    <message>
        <source>not apk file!</source>
        <translation>不是 APK 文件！</translation>
    </message>
    <message>
        <source>the rc file is not exist!</source>
        <translation>rc 文件不存在！</translation>
    </message>
    <message>
        <source>Edit build.prop</source>
        <translation>编辑 build.prop</translation>
    </message>
    <message>
        <source>build.prop is not exist!</source>
        <translation>build.prop 不存在！</translation>
    </message>
    <message>
        <source>Edit init.rc</source>
        <translation>编辑 init.rc</translation>
    </message>
    <message>
        <source>Edit init.orvanix.rc</source>
        <translation>编辑 init.orvanix.rc</translation>
    </message>
    <message>
        <source>Edit init.orvanix.board.rc</source>
        <translation>编辑 init.orvanix.board.rc</translation>
    </message>
    <message>
        <source>size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>it already exists</source>
        <translation>目标文件已存在</translation>
    </message>
    <message>
        <source>cannot create the folder %1</source>
        <translation>无法创建目录 %1</translation>
    </message>
    <message>
        <source>The apk %1 has already existed. Do you want to replace it?</source>
        <translation>APK %1 已存在，是否替换？</translation>
    </message>
    <message>
        <source>The Apk %1 has already existed. Do you want to replace it?</source>
        <translation>APK %1 已存在，是否替换？</translation>
    </message>
    <message>
        <source>Add apk(support multi-selection)</source>
        <translation>添加 APK（支持多选）</translation>
    </message>
    <message>
        <source>Apk Files (*.apk)</source>
        <translation>APK 文件 (*.apk)</translation>
    </message>
    <message>
        <source>a folder cannot be copied into itself</source>
        <translation>目录不能复制到其自身内部</translation>
    </message>
    <message>
        <source>cannot copy every file of %1</source>
        <translation>无法复制 %1 中的全部文件</translation>
    </message>
    <message>
        <source>cannot remove the old %1</source>
        <translation>无法删除原有的 %1</translation>
    </message>
    <message>
        <source>cannot move the copy into place</source>
        <translation>无法将副本移到目标位置</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>网址</translation>
    </message>
    <message>
        <source>packagename</source>
        <translation>包名</translation>
    </message>
    <message>
        <source>classname</source>
        <translation>类名</translation>
    </message>
    <message>
        <source>getHotseatLayout failed!</source>
        <translation>读取底部快捷栏失败！</translation>
    </message>
    <message>
        <source>getBookMarks failed!</source>
        <translation>读取书签失败！</translation>
    </message>
    <message>
        <source>save BookMarks failed!</source>
        <translation>保存书签失败！</translation>
    </message>
    <message>
        <source>add HotseatLayout failed!</source>
        <translation>写入底部快捷栏失败！</translation>
    </message>
    <message>
        <source>add BookMarks failed!</source>
        <translation>添加书签失败！</translation>
    </message>
    <message>
        <source>please select BookMark to delete!</source>
        <translation>请选择要删除的书签！</translation>
    </message>
    <message>
        <source>delete BookMarks failed!</source>
        <translation>删除书签失败！</translation>
    </message>
    <message>
        <source>please select DestopLayout to delete!</source>
        <translation>请选择要删除的快捷方式！</translation>
    </message>
    <message>
        <source>delete HotseatLayout failed!</source>
        <translation>删除底部快捷栏项失败！</translation>
    </message>
    <message>
        <source>15 s</source>
        <translation>15 秒</translation>
    </message>
    <message>
        <source>30 s</source>
        <translation>30 秒</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 分钟</translation>
    </message>
    <message>
        <source>2 min</source>
        <translation>2 分钟</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 分钟</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 分钟</translation>
    </message>
    <message>
        <source>30 min</source>
        <translation>30 分钟</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>小</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>大</translation>
    </message>
    <message>
        <source>Huge</source>
        <translation>超大</translation>
    </message>
    <message>
        <source>setFontSize failed!</source>
        <translation>设置字体大小失败！</translation>
    </message>
    <message>
        <source>setLanguage failed!</source>
        <translation>设置语言失败！</translation>
    </message>
    <message>
        <source>setTimeZone failed!</source>
        <translation>设置时区失败！</translation>
    </message>
    <message>
        <source>setSreenOffTimeOut failed!</source>
        <translation>设置屏幕休眠时间失败！</translation>
    </message>
    <message>
        <source>setTimeFormat failed!</source>
        <translation>设置时间格式失败！</translation>
    </message>
    <message>
        <source>setScreenBrightness failed!</source>
        <translation>设置屏幕亮度失败！</translation>
    </message>
    <message>
        <source>setHomePage failed!</source>
        <translation>设置浏览器主页失败！</translation>
    </message>
    <message>
        <source>setDefaultInputMethod failed!</source>
        <translation>设置默认输入法失败！</translation>
    </message>
    <message>
        <source>setDiskName failed!</source>
        <translation>设置磁盘卷标失败！</translation>
    </message>
    <message>
        <source>setVendor failed!</source>
        <translation>设置厂商失败！</translation>
    </message>
    <message>
        <source>setProduct failed!</source>
        <translation>设置产品名称失败！</translation>
    </message>
    <message>
        <source>setModel failed!</source>
        <translation>设置型号失败！</translation>
    </message>
    <message>
        <source>%1 is not a hexadecimal value of %2 (at most %3): nothing was written.</source>
        <translation>%1 不是 %2 的有效十六进制数值（最大 %3），未写入任何内容。</translation>
    </message>
    <message>
        <source>%1 is not a decimal value of %2 (at most %3): nothing was written.</source>
        <translation>%1 不是 %2 的有效十进制数值（最大 %3），未写入任何内容。</translation>
    </message>
    <message>
        <source>Unable to open image %1.</source>
        <translation>无法打开图片 %1。</translation>
    </message>
    <message>
        <source>The format of image isn&apos;t correct!</source>
        <translation>图片格式不正确！</translation>
    </message>
    <message>
        <source>The power-on logo is invalid!</source>
        <translation>上电 Logo 无效！</translation>
    </message>
    <message>
        <source>The Startup logo is invalid!</source>
        <translation>开机 Logo 无效！</translation>
    </message>
    <message>
        <source>Cannot load %1</source>
        <translation>无法加载 %1</translation>
    </message>
    <message>
        <source>Open animation file</source>
        <translation>打开动画文件</translation>
    </message>
    <message>
        <source>Animation Files (*.zip)</source>
        <translation>动画文件 (*.zip)</translation>
    </message>
    <message>
        <source>Unable to extract the animation file %1: %2</source>
        <translation>无法解压动画文件 %1：%2</translation>
    </message>
    <message>
        <source>Unable to copy %1 to %2: %3</source>
        <translation>无法把 %1 复制到 %2：%3</translation>
    </message>
    <message>
        <source>Open logo image file</source>
        <translation>打开 Logo 图片文件</translation>
    </message>
    <message>
        <source>Image Files (*.jpg *.png *.bmp)</source>
        <translation>图片文件 (*.jpg *.png *.bmp)</translation>
    </message>
    <message>
        <source>Unable to load the input image to RGB16!</source>
        <translation>无法加载输入图片以转换为 RGB16！</translation>
    </message>
    <message>
        <source>Unable to convert the input image to RGB16!</source>
        <translation>无法把输入图片转换为 RGB16！</translation>
    </message>
    <message>
        <source>Open image file</source>
        <translation>打开图片文件</translation>
    </message>
    <message>
        <source>The pictures you load is not right! please check the picture!</source>
        <translation>加载的图片不正确！请检查图片！</translation>
    </message>
    <message>
        <source>Do you want to convert to RGB16 format? choose &quot;yes&quot; will convert to RGB16, choose &quot;no&quot; will convert to RGB24</source>
        <translation>是否转换为 RGB16 格式？选择“是”转换为 RGB16，选择“否”转换为 RGB24</translation>
    </message>
    <message>
        <source>Unable to convert the input image to RGB24!</source>
        <translation>无法把输入图片转换为 RGB24！</translation>
    </message>
    <message>
        <source>Write Image file failed!</source>
        <translation>写入图片文件失败！</translation>
    </message>
    <message>
        <source>dtsfile is not exist!</source>
        <translation>DTS 文件不存在！</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>编辑 %1</translation>
    </message>
    <message>
        <source>Failed to open DTS file!</source>
        <translation>打开 DTS 文件失败！</translation>
    </message>
    <message>
        <source>Edit DTD</source>
        <translation>编辑 DTD</translation>
    </message>
    <message>
        <source>dtd file is not exist!</source>
        <translation>DTD 文件不存在！</translation>
    </message>
    <message>
        <source>Choice</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>U32</source>
        <translation>U32 整数</translation>
    </message>
    <message>
        <source>String</source>
        <translation>字符串</translation>
    </message>
    <message>
        <source>Match</source>
        <translation>候选节点</translation>
    </message>
    <message>
        <source>Invalid</source>
        <translation>无效</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>descripts</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>%1 cannot be parsed; correct it with Edit DTD. %2</source>
        <translation>无法解析 %1，请用“编辑 DTD”改正。%2</translation>
    </message>
    <message>
        <source>The DTD file could not be parsed: nothing can be changed.</source>
        <translation>DTD 文件无法解析：不能做任何修改。</translation>
    </message>
    <message>
        <source>Set values failed!</source>
        <translation>设置值失败！</translation>
    </message>
    <message>
        <source>Failed to save %1</source>
        <translation>保存 %1 失败</translation>
    </message>
    <message>
        <source>first one!</source>
        <translation>已是第一个！</translation>
    </message>
    <message>
        <source>last one!</source>
        <translation>已是最后一个！</translation>
    </message>
    <message>
        <source>%1 has too many values for this dialog: change it with Edit DTD.</source>
        <translation>%1 的值太多，本对话框无法显示：请用“编辑 DTD”修改。</translation>
    </message>
    <message>
        <source>get Prop Value failed!</source>
        <translation>获取属性值失败！</translation>
    </message>
    <message>
        <source>Not generate dtb file! </source>
        <translation>未生成 DTB 文件！</translation>
    </message>
    <message>
        <source>Can not generate tarvo.dtb!</source>
        <translation>无法生成 tarvo.dtb！</translation>
    </message>
    <message>
        <source>Copy tarvo.dtb failed!</source>
        <translation>复制 tarvo.dtb 失败！</translation>
    </message>
    <message>
        <source>Generate tarvo.dtb file success! </source>
        <translation>生成 tarvo.dtb 文件成功！</translation>
    </message>
    <message>
        <source>Generate dtb file success! </source>
        <translation>生成 DTB 文件成功！</translation>
    </message>
    <message>
        <source>%1 (%2 key)
  signed now by: %3
  the pack signs with: %4</source>
        <translation>%1（%2 密钥）
  当前签名证书：%3
  打包将使用：%4</translation>
    </message>
    <message>
        <source>The pack would sign these apks with a key other than the one that signs them now; the device refuses such apks at boot unless its whole system is signed with the same key:</source>
        <translation>打包将用与当前不同的密钥为以下 APK 签名；除非整个系统都用同一密钥签名，否则设备开机时会拒绝这些 APK：</translation>
    </message>
    <message>
        <source>Pack anyway</source>
        <translation>仍然打包</translation>
    </message>
    <message>
        <source>Assign keys first</source>
        <translation>先指定密钥</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>密钥</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Cannot write keys.conf: %1</source>
        <translation>无法写入 keys.conf：%1</translation>
    </message>
    <message>
        <source>Set Key configration success!</source>
        <translation>密钥配置设置成功！</translation>
    </message>
    <message>
        <source>keys.conf is not found,Please SetKeycfg first!</source>
        <translation>未找到 keys.conf，请先点击“设置密钥配置”！</translation>
    </message>
    <message>
        <source>Pack %1 success!</source>
        <translation>打包 %1 成功！</translation>
    </message>
    <message>
        <source>Cannot open ./tmp/level1/image.cfg: %1</source>
        <translation>无法打开 ./tmp/level1/image.cfg：%1</translation>
    </message>
    <message>
        <source>Create ./tmp/level1/imageKey.cfg failed!</source>
        <translation>创建 ./tmp/level1/imageKey.cfg 失败！</translation>
    </message>
    <message>
        <source>Pack key image %1 failed!</source>
        <translation>打包密钥镜像 %1 失败！</translation>
    </message>
    <message>
        <source>Pack key image %1 failed: %2</source>
        <translation>打包密钥镜像 %1 失败：%2</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>OTA 升级</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>平台</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>媒体</translation>
    </message>
    <message>
        <source>Shared</source>
        <translation>共享</translation>
    </message>
    <message>
        <source>none (the default key signs)</source>
        <translation>无（使用默认密钥签名）</translation>
    </message>
    <message>
        <source>unreadable certificate</source>
        <translation>证书无法读取</translation>
    </message>
    <message>
        <source>no signed apk of this key</source>
        <translation>没有用此类密钥签名的 APK</translation>
    </message>
    <message>
        <source>not unpacked</source>
        <translation>尚未解包</translation>
    </message>
    <message>
        <source>assigned: %1</source>
        <translation>指定：%1</translation>
    </message>
    <message>
        <source>in the system: %1</source>
        <translation>系统中：%1</translation>
    </message>
    <message>
        <source>Cannot copy %1 to %2: %3</source>
        <translation>无法把 %1 复制到 %2：%3</translation>
    </message>
    <message>
        <source>PassWord files (platform.x509.pem)</source>
        <translation>密钥文件 (platform.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (platform.pk8)</source>
        <translation>密钥文件 (platform.pk8)</translation>
    </message>
    <message>
        <source>PassWord files (media.x509.pem)</source>
        <translation>密钥文件 (media.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (media.pk8)</source>
        <translation>密钥文件 (media.pk8)</translation>
    </message>
    <message>
        <source>PassWord files (shared.x509.pem)</source>
        <translation>密钥文件 (shared.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (shared.pk8)</source>
        <translation>密钥文件 (shared.pk8)</translation>
    </message>
    <message>
        <source>Choose pem file</source>
        <translation>选择 pem 文件</translation>
    </message>
    <message>
        <source>Choose pk8 file</source>
        <translation>选择 pk8 文件</translation>
    </message>
    <message>
        <source>PassWord files (testkey.x509.pem releasekey.x509.pem)</source>
        <translation>密钥文件 (testkey.x509.pem releasekey.x509.pem)</translation>
    </message>
    <message>
        <source>PassWord files (testkey.pk8 releasekey.pk8)</source>
        <translation>密钥文件 (testkey.pk8 releasekey.pk8)</translation>
    </message>
    <message>
        <source>Please input OTA signature key!</source>
        <translation>请输入 OTA 签名密钥！</translation>
    </message>
    <message>
        <source>Cannot open prop!</source>
        <translation>无法打开 prop 文件！</translation>
    </message>
    <message>
        <source>Generate keys success!</source>
        <translation>密钥生成成功！</translation>
    </message>
    <message>
        <source>Cannot generate keys: the recovery is not unpacked!</source>
        <translation>无法生成密钥：recovery 尚未解包！</translation>
    </message>
    <message>
        <source>Cannot generate keys!</source>
        <translation>无法生成密钥！</translation>
    </message>
    <message>
        <source>Cannot make %1: %2</source>
        <translation>无法生成 %1：%2</translation>
    </message>
    <message>
        <source>Cannot create ./tmp/level2/DeviceSetting/</source>
        <translation>无法创建 ./tmp/level2/DeviceSetting/</translation>
    </message>
    <message>
        <source>Cannot connect device,Please check your Tabel device usb_debug configration!</source>
        <translation>无法连接设备，请检查设备的 USB 调试设置！</translation>
    </message>
    <message>
        <source>getFontSize failed!</source>
        <translation>读取字体大小失败！</translation>
    </message>
    <message>
        <source>getLanguage failed!</source>
        <translation>读取语言失败！</translation>
    </message>
    <message>
        <source>getTimeZone failed!</source>
        <translation>读取时区失败！</translation>
    </message>
    <message>
        <source>getTimeFormat failed!</source>
        <translation>读取时间格式失败！</translation>
    </message>
    <message>
        <source>getDefaultInputMethod failed!</source>
        <translation>读取默认输入法失败！</translation>
    </message>
    <message>
        <source>getHomePage failed!</source>
        <translation>读取主页失败！</translation>
    </message>
    <message>
        <source>Export ProductInfoSetting failed!</source>
        <translation>导出产品信息设置失败！</translation>
    </message>
    <message>
        <source>Export DefaultSetting failed!</source>
        <translation>导出默认设置失败！</translation>
    </message>
    <message>
        <source>Open UBoot file failed!</source>
        <translation>打开 UBoot 文件失败！</translation>
    </message>
    <message>
        <source>Export Partition failed!</source>
        <translation>导出分区表失败！</translation>
    </message>
    <message>
        <source>Import ProductInfoSetting failed!</source>
        <translation>导入产品信息设置失败！</translation>
    </message>
    <message>
        <source>Import DefaultSetting failed!</source>
        <translation>导入默认设置失败！</translation>
    </message>
    <message>
        <source>Import PartitionSetting failed!</source>
        <translation>导入分区设置失败！</translation>
    </message>
    <message>
        <source>Select export Setting option</source>
        <translation>选择要导出的设置项</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Creat Setting path failed!</source>
        <translation>创建设置目录失败！</translation>
    </message>
    <message>
        <source>Save Setting file</source>
        <translation>保存设置文件</translation>
    </message>
    <message>
        <source>Zip Files (*.zip)</source>
        <translation>Zip 文件 (*.zip)</translation>
    </message>
    <message>
        <source>Export Setting ......</source>
        <translation>正在导出设置……</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Export ProductInfo Setting failed!</source>
        <translation>导出产品信息设置失败！</translation>
    </message>
    <message>
        <source>Export Default Setting failed!</source>
        <translation>导出默认设置失败！</translation>
    </message>
    <message>
        <source>Export Partition Setting failed!</source>
        <translation>导出分区设置失败！</translation>
    </message>
    <message>
        <source>Cannot write the settings archive %1: %2</source>
        <translation>无法写入设置压缩包 %1：%2</translation>
    </message>
    <message>
        <source>Export Setting success!</source>
        <translation>导出设置成功！</translation>
    </message>
    <message>
        <source>Import Setting File</source>
        <translation>导入设置文件</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Cannot use the settings archive %1: %2</source>
        <translation>无法使用设置压缩包 %1：%2</translation>
    </message>
    <message>
        <source>Select import Setting option</source>
        <translation>选择要导入的设置项</translation>
    </message>
    <message>
        <source>the ProductInfo Setting is not exist!</source>
        <translation>产品信息设置不存在！</translation>
    </message>
    <message>
        <source>Import ProductInfo Setting failed!</source>
        <translation>导入产品信息设置失败！</translation>
    </message>
    <message>
        <source>the Default Setting is not exist!</source>
        <translation>默认设置不存在！</translation>
    </message>
    <message>
        <source>Import Default Setting failed!</source>
        <translation>导入默认设置失败！</translation>
    </message>
    <message>
        <source>the Partition Setting is not exist!</source>
        <translation>分区设置不存在！</translation>
    </message>
    <message>
        <source>Import Partition Setting failed!</source>
        <translation>导入分区设置失败！</translation>
    </message>
    <message>
        <source>Import Setting success!</source>
        <translation>导入设置成功！</translation>
    </message>
    <message>
        <source>getScreenBrightness failed!</source>
        <translation>获取屏幕亮度失败！</translation>
    </message>
    <message>
        <source>getBookMarks failed! The bookmarks of the package are kept.</source>
        <translation>获取书签失败！升级包中的书签保持不变。</translation>
    </message>
    <message>
        <source>The product information of the archive holds nothing to write.</source>
        <translation>设置文件中的产品信息没有可写入的内容。</translation>
    </message>
    <message>
        <source>The default settings of the archive hold nothing to write.</source>
        <translation>设置文件中的默认设置没有可写入的内容。</translation>
    </message>
    <message>
        <source>Nothing was imported: the chosen settings hold nothing to write.</source>
        <translation>未导入任何内容：所选设置没有可写入的内容。</translation>
    </message>
    <message>
        <source>This pair cannot sign apks: %1</source>
        <translation>此密钥对无法为 APK 签名：%1</translation>
    </message>
    <message>
        <source>The key name &quot;%1&quot; cannot be stored: a key name may hold Latin-1 characters only, without control characters. Nothing was saved.</source>
        <translation>无法保存密钥名“%1”：密钥名只能包含 Latin-1 字符，且不能含控制字符。未保存任何内容。</translation>
    </message>
    <message>
        <source>No newer version is offered: this one is up to date.</source>
        <translation>没有更新的版本：当前版本已是最新。</translation>
    </message>
    <message>
        <source>Boot-up Logo Colour Depth</source>
        <translation>开机图标颜色深度</translation>
    </message>
    <message>
        <source>The new package is the same as the loaded one.</source>
        <translation>新升级包与载入的升级包完全相同。</translation>
    </message>
    <message numerus="yes">
        <source>%n change(s) against the loaded package.</source>
        <translation>
            <numerusform>相对于载入的升级包有 %n 处改动。</numerusform>
        </translation>
    </message>
    <message>
        <source>Changes...</source>
        <translation>查看改动...</translation>
    </message>
    <message>
        <source>What %1 changes against %2:</source>
        <translation>%1 相对于 %2 的改动：</translation>
    </message>
    <message>
        <source>The size &quot;%1&quot; in row %2 (%3) must be greater than zero. Nothing was changed.</source>
        <translation>第 %2 行（%3）的大小“%1”必须大于零。未做任何修改。</translation>
    </message>
    <message>
        <source>The size &quot;%1&quot; in row %2 (%3) reaches past the start of %4 at 0x%5. Nothing was changed.</source>
        <translation>第 %2 行（%3）的大小“%1”超出了 %4 的起始位置 0x%5。未做任何修改。</translation>
    </message>
    <message>
        <source>The partition sizes typed in row %1 were not applied with Modify. Apply them before packing? (No packs the partition table as it is.)</source>
        <translation>第 %1 行输入的分区大小尚未通过“Modify”应用。打包前先应用吗？（选“否”则按现有分区表打包。）</translation>
    </message>
    <message>
        <source>build.prop carries neither ro.product.locale nor ro.product.locale.language: the language was not written.</source>
        <translation>build.prop 中既没有 ro.product.locale 也没有 ro.product.locale.language：语言未写入。</translation>
    </message>
    <message>
        <source>cannot move %1 aside</source>
        <translation>无法将 %1 移开</translation>
    </message>
    <message>
        <source>cannot move the copy to %1</source>
        <translation>无法将副本移动到 %1</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>添加文件夹</translation>
    </message>
    <message>
        <source>about %1 h %2 min left</source>
        <translation>约剩 %1 小时 %2 分钟</translation>
    </message>
    <message>
        <source>about %1 min %2 s left</source>
        <translation>约剩 %1 分 %2 秒</translation>
    </message>
    <message>
        <source>about %1 s left</source>
        <translation>约剩 %1 秒</translation>
    </message>
    <message>
        <source>Cancelling ...</source>
        <translation>正在取消……</translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>详细信息</translation>
    </message>
    <message>
        <source>The pack stopped before writing the package: vbmeta would no longer match the changed partitions (%1), and no verified-boot key is assigned for %2.

Either assign the key for %2 under &quot;Verified-boot keys&quot; on the Signature page, or tick &quot;Pack with verification disabled&quot; there (for unlocked devices only).</source>
        <translation>打包在写入升级包之前已停止：vbmeta 将不再与已更改的分区（%1）相符，而 %2 没有指定验证启动密钥。

可以在“签名”页的“验证启动密钥”中为 %2 指定密钥，或在该页勾选“打包时禁用验证”（仅适用于已解锁的设备）。</translation>
    </message>
    <message>
        <source>Pack stopped: a verified-boot key is missing</source>
        <translation>打包已停止：缺少验证启动密钥</translation>
    </message>
    <message>
        <source>the file cannot be read: %1</source>
        <translation>无法读取该文件：%1</translation>
    </message>
    <message>
        <source>the private key is protected by a passphrase; vbmeta is signed with an unencrypted PEM key</source>
        <translation>该私钥受密码保护；vbmeta 需要用未加密的 PEM 密钥签名</translation>
    </message>
    <message>
        <source>the file holds no PEM private key (a certificate or a public key cannot sign)</source>
        <translation>该文件中没有 PEM 私钥（证书或公钥不能用于签名）</translation>
    </message>
    <message>
        <source>the key is of type %1; vbmeta is signed with RSA keys</source>
        <translation>该密钥的类型为 %1；vbmeta 需要用 RSA 密钥签名</translation>
    </message>
    <message>
        <source>it is an RSA key of %1 bits; %2 is signed with %3, which needs %4 bits</source>
        <translation>这是 %1 位的 RSA 密钥；%2 使用 %3 签名，需要 %4 位的密钥</translation>
    </message>
    <message>
        <source>it is an RSA key of %1 bits; vbmeta keys have 2048, 4096 or 8192 bits</source>
        <translation>这是 %1 位的 RSA 密钥；vbmeta 密钥须为 2048、4096 或 8192 位</translation>
    </message>
    <message>
        <source>its public exponent is not 65537, which vbmeta signing needs</source>
        <translation>其公钥指数不是 65537，而 vbmeta 签名需要 65537</translation>
    </message>
    <message>
        <source>it is not the key %1 chains %2 to: the bootloader checks %2 against the public key in the chain descriptor of %1 and would refuse %2 signed with this key</source>
        <translation>它不是 %1 为 %2 链接的密钥：引导程序会用 %1 的链描述符中的公钥校验 %2，并会拒绝用此密钥签名的 %2</translation>
    </message>
    <message>
        <source>Load a package to see the keys its vbmeta is signed with.</source>
        <translation>加载升级包后，这里显示其 vbmeta 的签名密钥。</translation>
    </message>
    <message>
        <source>The loaded package has no vbmeta: it carries no verified-boot metadata, and its pack needs no key.</source>
        <translation>已加载的升级包没有 vbmeta：它不含验证启动元数据，打包时不需要密钥。</translation>
    </message>
    <message>
        <source>vbmeta of the loaded package cannot be read (%1); the pack stops at it.</source>
        <translation>无法读取已加载升级包的 vbmeta（%1）；打包将在此停止。</translation>
    </message>
    <message>
        <source>When a partition that vbmeta covers has changed, the pack signs that vbmeta again with the key assigned here (an unencrypted PEM RSA private key). The key files stay where they are; only their paths are remembered.</source>
        <translation>当 vbmeta 所覆盖的分区有改动时，打包会用这里指定的密钥（未加密的 PEM RSA 私钥）重新签名该 vbmeta。密钥文件保留在原处，程序只记住其路径。</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>no key assigned</source>
        <translation>未指定密钥</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>选择...</translation>
    </message>
    <message>
        <source>Export public key...</source>
        <translation>导出公钥...</translation>
    </message>
    <message>
        <source>Choose the verified-boot key of %1</source>
        <translation>选择 %1 的验证启动密钥</translation>
    </message>
    <message>
        <source>PEM private keys (*.pem *.key);;All files (*)</source>
        <translation>PEM 私钥 (*.pem *.key);;所有文件 (*)</translation>
    </message>
    <message>
        <source>This key cannot sign %1: %2</source>
        <translation>此密钥不能为 %1 签名：%2</translation>
    </message>
    <message>
        <source>The key is assigned until the next load, but the workspace&apos;s settings cannot keep it: %1</source>
        <translation>密钥已指定，但仅在下次加载前有效：工作区的设置无法保存它：%1</translation>
    </message>
    <message>
        <source>Export the public key of %1</source>
        <translation>导出 %1 的公钥</translation>
    </message>
    <message>
        <source>Public keys (*.bin);;All files (*)</source>
        <translation>公钥 (*.bin);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>The public key of %1 was written to %2 in the form a bootloader embeds.</source>
        <translation>%1 的公钥已按引导程序内嵌的格式写入 %2。</translation>
    </message>
    <message>
        <source>A package packed with verification disabled carries vbmeta flags that tell the bootloader to skip verified boot. An unlocked device boots it without checking its partitions; a locked device refuses to boot it. Use it only on unlocked development devices.

Pack with verification disabled?</source>
        <translation>禁用验证后打包的升级包，其 vbmeta 带有让引导程序跳过验证启动的标志。已解锁的设备启动时不校验其分区；已锁定的设备会拒绝启动它。请只在已解锁的开发设备上使用。

要禁用验证后打包吗？</translation>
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
        <translation>产品信息</translation>
    </message>
    <message>
        <source>Default Set</source>
        <translation>默认设置</translation>
    </message>
    <message>
        <source>Base Info</source>
        <translation>基本信息</translation>
    </message>
    <message>
        <source>System APK</source>
        <translation>系统 APK</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>签名</translation>
    </message>
    <message>
        <source>KernelDTD</source>
        <translation>内核 DTD</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>密钥</translation>
    </message>
    <message>
        <source>Advance</source>
        <translation>高级</translation>
    </message>
    <message>
        <source>Data&amp;&amp;Media</source>
        <translation>数据与媒体</translation>
    </message>
    <message>
        <source>DDR</source>
        <translation>DDR</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>加载</translation>
    </message>
    <message>
        <source>Pack</source>
        <translation>打包</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>CustomizationLevel</source>
        <translation>定制级别</translation>
    </message>
    <message>
        <source>Pack Key image</source>
        <translation>打包密钥镜像</translation>
    </message>
    <message>
        <source>Add MediaPartition</source>
        <translation>添加媒体分区</translation>
    </message>
    <message>
        <source>Add DataPartition</source>
        <translation>添加数据分区</translation>
    </message>
    <message>
        <source>Get MediaNand Size</source>
        <translation>获取媒体 Nand 容量</translation>
    </message>
    <message>
        <source>AddSystemPatch</source>
        <translation>添加系统补丁</translation>
    </message>
    <message>
        <source>ExportSetting</source>
        <translation>导出设置</translation>
    </message>
    <message>
        <source>ImportSetting</source>
        <translation>导入设置</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>用户手册</translation>
    </message>
</context>
</TS>
