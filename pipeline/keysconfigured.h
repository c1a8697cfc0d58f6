#pragma once
// Whether the user has saved a burn-key configuration since the last unpack.
// The keys page sets it when it writes keys.conf, every unpack clears it, and
// insertKeysConfEntry lists keys.conf in the image list only while it is set.
// Process-wide; false at start.

bool keysConfigured();
void setKeysConfigured(bool configured);
