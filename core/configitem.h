#pragma once
// The program's small persistent configuration: ./res/ConfigItem.xml in the
// workspace.
//
//     <Configuration>
//         <Item>
//             <ItemName>UILanguage</ItemName>
//             <ItemValue>en_US</ItemValue>
//         </Item>
//         ...
//     </Configuration>
//
// An item counts only when its name and its value are both non-empty. Names
// are compared case-sensitively; of several items of one name the first that
// counts wins. Inside an Item, an ItemName or ItemValue given twice counts
// with its later copy.
//
// Items the program knows: "UILanguage" ("en_US" or "zh_CN", written when the
// user switches the language), "Android_SWDP" (comma-separated smallest-width
// values in dp, read by the wallpaper dialog), "UpdateUrl" (the manifest of
// the self-upgrade, read by the update library) and "VbmetaKeys" (the
// verified-boot key files the Signature page assigned, by vbmeta slot, as a
// JSON object of paths; never a key's content).
//
// No widgets here: setConfigItem reports its failures through its error text,
// and a caller on the GUI thread shows that text in an errorBox titled
// "Error" (the language switch does so in app/wrightbench_language.cpp).

#include <QString>

// The file, relative to the workspace.
inline constexpr const char *kConfigItemFile = "./res/ConfigItem.xml";

// The value of the named item, or "" when the name is empty, the file is
// missing, unreadable or not XML (logged as "Unable to find %1!" and "Failed
// to parse %1!"), or no item counts.
QString getConfigItem(const QString &name);

// Sets the first counting item of that name to value, or appends a new Item
// to the document's last top-level element when none counts, and rewrites
// the file (indent 4) through a temporary file renamed over it, so the file
// is never left half-written. Returns false with nothing written when the
// name or value is empty or the file is missing ("Unable to find %1!"), not
// XML ("Failed to parse %1!") or cannot be written ("Failed to open %1!");
// error (when given) receives that message, translated for the user, and the
// writer's reason goes to the run log.
bool setConfigItem(const QString &name, const QString &value, QString *error = nullptr);
