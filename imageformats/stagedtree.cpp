/*
 * Stages an extracted tree in a fresh folder beside the destination and then either renames it
 * into place whole or merges it entry by entry. open() resolves the destination, creates its
 * missing parents and makes the staging folder, keeping a descriptor to it in fd. commit() tries
 * one rename first and falls back to mergeFolder() only when the destination is a folder with
 * entries. mergeFolder() walks the staged folders through descriptors and uses appendEntry() for
 * the top-level link list. discard() closes fd and deletes whatever is left of the staging path;
 * commit() and the destructor both end in it.
 */
#include "imageformats/stagedtree.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/rangecopy.h"
#include "imageformats/treemetadata.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends the whole file name of folder `from` to the same-named file of
// folder `to`; the source is removed afterwards.
bool appendEntry(int from, int to, const char *name, std::string &error)
{
    // Both ends are opened relative to their folders with O_NOFOLLOW, so a link at either name
    // makes the open fail instead of being followed.
    const int in = ::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int out = ::openat(to, name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{}, outSt{};
    bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0 && ::fstat(out, &outSt) == 0 && S_ISREG(outSt.st_mode);
    if (ok) {
        std::string why;
        // The copy starts at the destination's current size, so its old bytes stay first: 40
        // staged bytes onto a 100-byte list land at offsets 100 to 139.
        ok = rangecopy::copyRange(in, 0, out, std::uint64_t(outSt.st_size), std::uint64_t(st.st_size), &why)
             == IMG_OK;
        if (!ok)
            error = std::string("cannot append to ") + name + ": " + why;
    } else {
        error = textWithErrno(std::string("cannot append to ") + name, errno);
    }
    if (in >= 0)
        ::close(in);
    // A failed close of the written file also fails the append, but only when nothing failed
    // earlier, so the first reason is the one kept.
    if (out >= 0 && ::close(out) != 0 && ok) {
        error = textWithErrno(std::string("cannot append to ") + name, errno);
        ok = false;
    }
    // The source is unlinked only after a complete append; a failed one leaves it in the staging
    // folder for discard() to remove.
    if (ok)
        ::unlinkat(from, name, 0);
    return ok;
}

// Moves every entry of folder `from` into folder `to`: a file replaces a
// same-named file, a folder is merged into a same-named folder. Entries that
// cannot be moved stay behind (and error says which); false then.
bool mergeFolder(int from, int to, bool top, std::string &error)
{
    // The listing works on a duplicate, because closedir() closes the descriptor it was given
    // while the caller still owns `from`.
    const int listFd = ::fcntl(from, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        error = textWithErrno("cannot list the staged tree", errno);
        return false;
    }
    bool ok = true;
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat theirs{};
        // AT_SYMLINK_NOFOLLOW makes a link at the destination count as a link, never as the folder
        // it names, so it is replaced by rename rather than merged into.
        const bool exists = ::fstatat(to, name, &theirs, AT_SYMLINK_NOFOLLOW) == 0;
        // Only at the top level and only onto a regular file; in any other case the link list is
        // moved like any other entry.
        if (top && exists && std::strcmp(name, kLinkListName) == 0 && S_ISREG(theirs.st_mode)) {
            // The link list of an earlier extraction grows, as it always did.
            if (!appendEntry(from, to, name, error))
                ok = false;
            continue;
        }
        struct stat ours{};
        if (::fstatat(from, name, &ours, AT_SYMLINK_NOFOLLOW) != 0) {
            error = textWithErrno(std::string("cannot read the staged ") + name, errno);
            ok = false;
            continue;
        }
        // Recursion happens only when both sides are real folders. Any other pairing goes to
        // renameat, and an entry it refuses stays behind with error set.
        if (exists && S_ISDIR(ours.st_mode) && S_ISDIR(theirs.st_mode)) {
            const int sub = ::openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int dest = ::openat(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || dest < 0 || !mergeFolder(sub, dest, false, error))
                ok = false;
            if (sub >= 0)
                ::close(sub);
            if (dest >= 0)
                ::close(dest);
            continue;
        }
        if (::renameat(from, name, to, name) != 0) {
            error = textWithErrno(std::string("cannot put ") + name + " in place", errno);
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

void removeTree(const std::string &path)
{
    // Errors go into ec and are dropped, so the removal never throws and a staging folder that
    // cannot be deleted is not reported.
    std::error_code ec;
    std::filesystem::remove_all(path, ec); // links are removed, never followed
}

} // namespace

StagedTree::~StagedTree() { discard(); }

bool StagedTree::open(const std::string &destination, std::string &error)
{
    discard();
    target = destination;
    // Trailing slashes are dropped but "/" itself is kept, so "/data/out//" becomes "/data/out".
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    if (target.empty()) {
        error = "no folder given for the tree";
        errno = EINVAL;
        return false;
    }
    // The parents, as an extraction always made them.
    for (std::size_t i = 1; i < target.size(); ++i) {
        // Each prefix that ends before a slash is created and its error ignored: "/a/b/c" gives
        // "/a", then "/a/b". A parent that cannot be made shows up later, when the staging folder
        // cannot be created.
        if (target[i] == '/')
            ::mkdir(target.substr(0, i).c_str(), 0755);
    }
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0) {
        // A link to a folder, ".", "..": the folder itself is what is
        // staged beside and renamed over.
        const std::size_t slash = target.rfind('/');
        const std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
        if (S_ISLNK(st.st_mode) || last == "." || last == ".." || target == "/") {
            char resolved[PATH_MAX];
            // realpath resolves every link and dot component, so the staging folder goes beside
            // the real folder and the final rename replaces that folder, not the link.
            if (!::realpath(target.c_str(), resolved)) {
                error = textWithErrno("cannot resolve " + destination, errno);
                return false;
            }
            target = resolved;
            if (::stat(target.c_str(), &st) != 0) {
                error = textWithErrno("cannot use " + destination, errno);
                return false;
            }
        }
        if (!S_ISDIR(st.st_mode)) {
            error = destination + " is not a folder";
            errno = ENOTDIR;
            return false;
        }
    }
    const std::size_t slash = target.rfind('/');
    // Where the staging folder goes: "out" gives ".", "/out" gives "/", "/data/out" gives "/data".
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                          : target.substr(0, slash);
    int lastErrno = 0;
    // Up to 100 names are tried, retrying only while mkdir reports EEXIST; any other error ends
    // the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = (parent == "/" ? parent : parent + "/") + temporaryEntryName();
        if (::mkdir(candidate.c_str(), 0755) == 0) {
            // If the new folder cannot be opened it is removed again, so a failed open leaves
            // nothing behind.
            fd = ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                lastErrno = errno;
                ::rmdir(candidate.c_str());
                break;
            }
            staging = candidate;
            return true;
        }
        lastErrno = errno;
        if (errno != EEXIST)
            break;
    }
    error = textWithErrno("cannot create a folder in " + parent, lastErrno);
    errno = lastErrno;
    return false;
}

bool StagedTree::commit(std::string &error)
{
    if (fd < 0) {
        error = "no staged tree to put in place";
        return false;
    }
    // Onto nothing or onto an empty folder: one rename.
    if (::rename(staging.c_str(), target.c_str()) == 0) {
        staging.clear();
        ::close(fd);
        fd = -1;
        return true;
    }
    const int err = errno;
    // Only ENOTEMPTY, EEXIST and EBUSY lead to a merge; any other reason ends the commit with the
    // staging folder removed and the destination untouched.
    if (err != ENOTEMPTY && err != EEXIST && err != EBUSY) {
        error = textWithErrno("cannot put the tree in place at " + target, err);
        discard();
        return false;
    }
    const int dest = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dest < 0) {
        error = textWithErrno("cannot open " + target, errno);
        discard();
        return false;
    }
    // The merge starts from the staging descriptor, not its path. The discard() after it removes
    // every entry that could not be moved.
    const bool ok = mergeFolder(fd, dest, true, error);
    ::close(dest);
    if (!ok)
        error = "cannot merge the tree into " + target + ": " + error;
    discard();
    return ok;
}

void StagedTree::discard()
{
    // Can run any number of times: once fd is -1 and staging is empty, another call does nothing.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!staging.empty())
        removeTree(staging);
    staging.clear();
}
