#pragma once
// One running copy per user: a lock file in the user's runtime folder. A lock
// left by a process that has died is taken over.

#include <QLockFile>
#include <memory>

// Returns the held lock, or nullptr when another copy holds it.
std::unique_ptr<QLockFile> acquireSingleInstance();
