/*
 * Keeps the keys-configured flag in one atomic, readable from any thread.
 */
#include "keysconfigured.h"

#include <atomic>

namespace {
std::atomic<bool> configuredFlag{false};
}

bool keysConfigured()
{
    return configuredFlag.load();
}

void setKeysConfigured(bool configured)
{
    configuredFlag.store(configured);
}
