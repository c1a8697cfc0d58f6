#pragma once
// Keys page (pages/page_keys.cpp): the burn-key configuration keys.conf and
// the key image.

// What the page keeps between its slots. Only page_keys.cpp touches it; the
// frame calls reset() at the start of each unpack. Whether a key
// configuration was saved is the process-wide flag of
// pipeline/keysconfigured.h, since the image list reads it too; the page sets
// it, reset() clears it. The key table itself is rebuilt from the catalogue
// by every key step of an unpack.
struct KeysPageState
{
    void reset();
};
