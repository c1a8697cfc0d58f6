#include "imageformats/extimage.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/extimage_p.h"
#include "imageformats/extvolume.h"
#include "imageformats/rangecopy.h"
#include "imageformats/safename.h"
#include "imageformats/sparseimage.h"
#include "imageformats/stagedtree.h"
#include "imageformats/treemetadata.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// The extraction log

namespace {

std::mutex logMutex;
std::FILE *logFile = nullptr;
int logOpens = 0; // open() calls not yet closed

} // namespace

bool ExtractLog::open()
{
    std::lock_guard<std::mutex> lock(logMutex);
    // Extractions side by side share the log the first of them opened.
    if (logFile) {
        ++logOpens;
        return true;
    }
    logFile = std::fopen("ext2explorelog.log", "w+");
    if (logFile) {
        std::setvbuf(logFile, nullptr, _IOFBF, 64 * 1024);
        logOpens = 1;
    }
    return logFile != nullptr;
}

void ExtractLog::close()
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFile && --logOpens > 0)
        return;
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    logOpens = 0;
}

void ExtractLog::flush()
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFile)
        std::fflush(logFile);
}

bool ExtractLog::isOpen()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return logFile != nullptr;
}

void ExtractLog::message(const char *format, ...)
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (!logFile)
        return;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Buffered: an extraction logs several lines per file, and a write of
    // each would cost more than the file's copy. close() flushes.
    std::fputs(buffer, logFile);
}

ProgressListener::~ProgressListener() = default;

// ---------------------------------------------------------------------------
// The tree copy

namespace {

using ext::Inode;
using ext::Status;

// Deeper trees are cut off (and logged): host paths have limits, and the
// recursion keeps one open folder per level.
constexpr int kMaxDepth = 200;

// A set of inode numbers that costs memory only for the ranges in use.
class InodeSet
{
public:
    // Adds n; false when it was already there.
    bool insert(std::uint32_t n)
    {
        auto &page = pages[n >> 15];
        std::uint64_t &word = page[(n >> 6) & 511];
        const std::uint64_t bit = std::uint64_t(1) << (n & 63);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }

private:
    std::unordered_map<std::uint32_t, std::array<std::uint64_t, 512>> pages;
};

// Shows a raw name in the log without its control bytes.
std::string printable(const std::string &name)
{
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char b[5];
            std::snprintf(b, sizeof b, "\\x%02X", unsigned(c));
            out += b;
        } else {
            out += char(c);
        }
    }
    return out;
}

// A few threads that copy file contents while the walk of the tree creates
// the next entries: a file's copy waits mostly for the kernel, and a tree is
// thousands of them. At most a bounded number of jobs wait, so memory stays
// small whatever the tree.
class CopyThreads
{
public:
    explicit CopyThreads(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            threads.emplace_back([this] { work(); });
    }
    ~CopyThreads() { finish(); }

    // Queues a job; waits while the queue is full.
    void submit(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(mutex);
        spaceLeft.wait(lock, [this] { return jobs.size() < kMaxQueued; });
        jobs.push_back(std::move(job));
        jobReady.notify_one();
    }

    // Runs every queued job to its end and stops the threads.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        jobReady.notify_all();
        for (std::thread &t : threads)
            t.join();
        threads.clear();
    }

private:
    // Each queued job holds its file open: few enough to stay far below
    // the descriptor limit, with a folder open per level of the walk.
    static constexpr std::size_t kMaxQueued = 64;

    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                jobReady.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            spaceLeft.notify_one();
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable jobReady;
    std::condition_variable spaceLeft;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    bool stopping = false;
};

class TreeCopy
{
public:
    TreeCopy(ext::Volume &volume, int imageFd, const std::string &destination, ProgressListener *listener)
        : vol(volume)
        , image(imageFd)
        , dest(destination)
        , listener(listener)
    {
    }

    ~TreeCopy()
    {
        copies.reset(); // its jobs use the members below
        if (linkList)
            std::fclose(linkList);
        if (fsConfig)
            std::fclose(fsConfig);
    }

    int run(const Inode &root);

private:
    bool readInode(std::uint32_t n, Inode &inode);
    void copyDir(const Inode &dir, std::uint32_t parent, int dirFd, const std::string &name,
                 const std::string &parentPath, const std::string &rel, int depth);
    bool writeFile(const Inode &file, int dirFd, const std::string &name, const std::string &hostPath,
                   const std::string &rel);
    bool writeRootFile(const Inode &file);
    // Whole; Damaged: kept as far as the image could be read; Dropped: to be
    // removed; HostRefused: to be removed, the host took no more bytes.
    enum class Fill { Whole, Damaged, Dropped, HostRefused };
    Fill fillFile(const Inode &file, int fd, const std::string &name, const std::string &hostPath, bool &ok);
    std::uint64_t fileSize(const Inode &file, const std::string &hostPath, bool &ok);
    bool collectRuns(const Inode &file, std::uint64_t size, const std::string &hostPath, std::vector<ext::Run> &runs);
    Fill copyRuns(int fd, const std::vector<ext::Run> &runs, std::uint64_t size, bool damaged, const std::string &name,
                  const std::string &hostPath, ProgressListener *progress);
    void copyBeside(int fd, std::vector<ext::Run> runs, std::uint64_t size, bool damaged, std::string rel,
                    std::string hostPath);
    bool closeList(std::FILE *&list, std::string &temporary, const char *name);
    void recordLink(const Inode &link, const std::string &dirRel, const std::string &name);
    void recordConfig(const Inode &inode, const std::string &rel);
    bool linkTarget(const Inode &link, std::string &target);
    void problem() { ++problems; } // also from the copy threads
    // A failure of the host to take what is written (a full disk, a
    // read-only or failing one): the tree cannot be whole, whatever the
    // image holds, and the extraction ends in IMG_E_WRITE.
    void writeProblem()
    {
        ++problems;
        ++writeProblems;
    }
    static bool hostCannotWrite(int err)
    {
        return err == ENOSPC || err == EDQUOT || err == EIO || err == EROFS || err == ENOMEM;
    }
    void abort(Status st)
    {
        if (!aborted) {
            aborted = true;
            abortStatus = st;
        }
    }
    FILE *openInRoot(std::string &temporary);

    ext::Volume &vol;
    int image;
    std::string dest;
    ProgressListener *listener;
    int rootFd = -1;          // the staging folder of the tree (owned by tree)
    StagedTree tree;
    std::unique_ptr<CopyThreads> copies; // destroyed (finished) before the tree
    std::FILE *linkList = nullptr;
    std::FILE *fsConfig = nullptr;
    std::string linkListTemp, fsConfigTemp; // their names until they are whole
    InodeSet foldersSeen;
    std::unordered_map<std::uint32_t, std::string> linkedFiles; // inode -> path of its first copy
    std::atomic<int> problems{0};
    std::atomic<int> writeProblems{0};
    bool fileWriteFailed = false; // set by writeFile when the host refused its bytes
    bool aborted = false;
    Status abortStatus = IMG_OK;
};

// A list file in the root of the staged tree, written through one buffered
// stream under a temporary name; closeList() gives it its name, over any
// entry of the image that has it.
FILE *TreeCopy::openInRoot(std::string &temporary)
{
    temporary = temporaryEntryName();
    const int fd = ::openat(rootFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE *f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IOFBF, 256 * 1024);
    return f;
}

// Flushes and closes a list of the tree; false (logged) when the host did not
// take all of it.
bool TreeCopy::closeList(std::FILE *&list, std::string &temporary, const char *name)
{
    if (!list)
        return true;
    const bool ok = !std::ferror(list) && std::fflush(list) == 0;
    const bool closed = std::fclose(list) == 0;
    list = nullptr;
    const bool named = ok && closed && ::renameat(rootFd, temporary.c_str(), rootFd, name) == 0;
    temporary.clear();
    if (named)
        return true;
    ExtractLog::message("Error writing %s/%s.\n", dest.c_str(), name);
    return false;
}

bool TreeCopy::readInode(std::uint32_t n, Inode &inode)
{
    if (!vol.readInode(n, inode))
        return false;
    if (inode.size == 0)
        ExtractLog::message("Inode %u with file size 0\n", n);
    return true;
}

int TreeCopy::run(const Inode &root)
{
    if (root.isDir()) {
        // The tree is written into a staging folder beside the destination
        // and put in place once, at the end, when it is whole. The
        // destination itself may be given through a link; below it nothing
        // is followed.
        std::string why;
        if (!tree.open(dest, why)) {
            ExtractLog::message("Error creating folder %s: %s\n", dest.c_str(), why.c_str());
            return IMG_E_WRITE;
        }
        rootFd = tree.descriptor();
        const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
        if (threads >= 2 && !listener)
            copies = std::make_unique<CopyThreads>(threads);
        if (!(fsConfig = openInRoot(fsConfigTemp))) {
            ExtractLog::message("Error creating file %s/%s.\n", dest.c_str(), kFsConfigName);
            writeProblem();
        }
        foldersSeen.insert(root.number);
        recordConfig(root, "");
        const int fd = ::dup(rootFd);
        copyDir(root, root.number, fd, "", dest, "", 0);
        ::close(fd);
        if (listener)
            listener->entryDone();
    } else if (root.isFile()) {
        ExtractLog::message("Creating File filename:%s\n", dest.c_str());
        if (!writeRootFile(root))
            fileWriteFailed ? writeProblem() : problem();
        if (listener)
            listener->entryDone();
    }
    if (copies)
        copies->finish(); // every file's bytes are in, or their failure counted
    // A list cut short would pass for the tree's: the tree then fails whole.
    if (!closeList(fsConfig, fsConfigTemp, kFsConfigName))
        writeProblem();
    if (!closeList(linkList, linkListTemp, kLinkListName))
        writeProblem();
    // A failed extraction leaves the destination as it was (the staging
    // folder goes with the tree object).
    if (aborted) {
        if (abortStatus == IMG_E_DAMAGED)
            ExtractLog::message("The image asks for more data than it holds; the extraction was stopped.\n");
        return IMG_E_DAMAGED;
    }
    if (writeProblems) {
        ExtractLog::message("%d entries could not be written: the tree is not whole.\n", writeProblems.load());
        return IMG_E_WRITE;
    }
    if (tree.isOpen()) {
        std::string why;
        if (!tree.commit(why)) {
            ExtractLog::message("Error putting the tree in place at %s: %s\n", dest.c_str(), why.c_str());
            return IMG_E_WRITE;
        }
    }
    return problems ? IMG_PARTIAL : IMG_OK;
}

void TreeCopy::copyDir(const Inode &dir, std::uint32_t parent, int dirFd, const std::string &name,
                       const std::string &parentPath, const std::string &rel, int depth)
{
    ExtractLog::message("Creating Folder %s as %s\n", name.c_str(), parentPath.c_str());
    const std::string hostPath = name.empty() ? parentPath : parentPath + "/" + name;
    ext::DirCursor cursor(vol, dir);
    ext::DirEntry entry;
    while (!aborted && cursor.next(entry)) {
        // "." and ".." are expected, pointing at the folder and its parent;
        // any other such entry is damage (or a trap), and never followed.
        if ((entry.name == "." && entry.inode == dir.number) || (entry.name == ".." && entry.inode == parent))
            continue;
        if (!isSafeEntryName(entry.name, NameOrigin::Posix)) {
            ExtractLog::message("Skipping an entry with an unsafe name in %s: \"%s\" (inode %u)\n",
                                hostPath.c_str(), printable(entry.name).c_str(), entry.inode);
            problem();
            continue;
        }
        if (rel.empty() && (entry.name == kLinkListName || entry.name == kFsConfigName)) {
            ExtractLog::message("Skipping %s/%s: the name is reserved for the tree's own records\n", hostPath.c_str(),
                                entry.name.c_str());
            problem();
            continue;
        }
        Inode child;
        if (!readInode(entry.inode, child)) {
            ExtractLog::message("Error reading Inode %u parent inode %u.\n", entry.inode, dir.number);
            ExtractLog::message("%s\n", vol.err.c_str());
            problem();
            continue;
        }
        ExtractLog::message("child file_name:%s i_mode:0x%x\n", printable(entry.name).c_str(), unsigned(child.mode));
        // Without the key the bytes of an encrypted file, the names in an
        // encrypted folder and the target of an encrypted link are cipher
        // text: copied, they would pass for the entry's contents.
        if (child.flags & ext::kFlagEncrypted) {
            ExtractLog::message("Skipping %s/%s: it is encrypted and cannot be read without its key\n",
                                hostPath.c_str(), printable(entry.name).c_str());
            problem();
            continue;
        }
        const std::string childRel = rel.empty() ? entry.name : rel + "/" + entry.name;
        if (child.isDir()) {
            if (!foldersSeen.insert(child.number)) {
                ExtractLog::message("Skipping folder %s/%s: inode %u was already copied (a folder loop)\n",
                                    hostPath.c_str(), printable(entry.name).c_str(), child.number);
                problem();
                continue;
            }
            if (depth + 1 > kMaxDepth) {
                ExtractLog::message("Skipping folder %s/%s: more than %d levels deep\n", hostPath.c_str(),
                                    printable(entry.name).c_str(), kMaxDepth);
                problem();
                continue;
            }
            if (::mkdirat(dirFd, entry.name.c_str(), 0755) != 0 && errno != EEXIST) {
                const int err = errno;
                ExtractLog::message("Error creating folder %s/%s: %s\n", hostPath.c_str(), entry.name.c_str(),
                                    std::strerror(err));
                hostCannotWrite(err) ? writeProblem() : problem();
                continue;
            }
            const int fd = ::openat(dirFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                ExtractLog::message("Error creating folder %s/%s: %s\n", hostPath.c_str(), entry.name.c_str(),
                                    std::strerror(errno));
                problem();
                continue;
            }
            recordConfig(child, childRel);
            copyDir(child, dir.number, fd, entry.name, hostPath, childRel, depth + 1);
            ::close(fd);
            ExtractLog::message("copy flag2\n");
        } else if (child.isFile()) {
            ExtractLog::message("copy flag4\n");
            ExtractLog::message("Creating File filetosave:%s/ file_name:%s\n", hostPath.c_str(),
                                entry.name.c_str());
            recordConfig(child, childRel);
            if (!writeFile(child, dirFd, entry.name, hostPath + "/" + entry.name, childRel))
                fileWriteFailed ? writeProblem() : problem();
        } else if (child.isLink()) {
            recordConfig(child, childRel);
            recordLink(child, rel, entry.name);
        } else {
            ExtractLog::message("Skipping %s/%s: not a file, folder or link (mode 0x%x)\n", hostPath.c_str(),
                                entry.name.c_str(), unsigned(child.mode));
        }
    }
    if (cursor.status() != IMG_OK) {
        ExtractLog::message("%s\n", cursor.error().c_str());
        problem();
        if (cursor.status() == IMG_E_DAMAGED)
            abort(IMG_E_DAMAGED);
    }
    ExtractLog::message("copy flag6\n");
}

// The size of a file as far as its block map can address it; ok turns false
// (logged) for a size cut so.
std::uint64_t TreeCopy::fileSize(const Inode &file, const std::string &hostPath, bool &ok)
{
    std::uint64_t size = file.size;
    if (size > vol.maxFileSize(file)) {
        ExtractLog::message("File %s claims %llu bytes, more than its block map can hold; cut to %llu\n",
                            hostPath.c_str(), static_cast<unsigned long long>(size),
                            static_cast<unsigned long long>(vol.maxFileSize(file)));
        size = vol.maxFileSize(file);
        ok = false;
    }
    return size;
}

// The stored runs of a file's first size bytes, charged to the work budget.
// False (logged) when the image is damaged there: runs then holds those
// before the damage.
bool TreeCopy::collectRuns(const Inode &file, std::uint64_t size, const std::string &hostPath,
                           std::vector<ext::Run> &runs)
{
    const std::uint32_t bs = vol.blockSize();
    bool charged = true;
    const Status st = vol.forEachRun(file, (size + bs - 1) / bs, [&](const ext::Run &r) {
        if (r.uninitialised)
            return true; // allocated but never written: zeros, so a hole
        if (!vol.charge(r.count)) {
            vol.err = "the image asks for more data than its size allows";
            abort(IMG_E_DAMAGED);
            charged = false;
            return false;
        }
        runs.push_back(r);
        return true;
    });
    if (st == IMG_OK && charged)
        return true;
    ExtractLog::message("Error reading file %s: %s\n", hostPath.c_str(), vol.err.c_str());
    if (st == IMG_E_DAMAGED)
        abort(IMG_E_DAMAGED);
    return false;
}

// Copies the runs of a file into fd, a new empty file (holes are left
// unwritten, the length is set at the end). Touches nothing of the walk but
// the log, so that it can run beside it.
TreeCopy::Fill TreeCopy::copyRuns(int fd, const std::vector<ext::Run> &runs, std::uint64_t size, bool damaged,
                                  const std::string &name, const std::string &hostPath, ProgressListener *progress)
{
    const std::uint32_t bs = vol.blockSize();
    const std::uint64_t fullBlocks = size / bs;
    std::uint64_t written = 0;
    std::uint64_t end = 0; // bytes of the file written so far, holes between included
    for (const ext::Run &r : runs) {
        const std::uint64_t start = r.logical * bs;
        const std::uint64_t bytes = std::min<std::uint64_t>(r.count * bs, size - start);
        std::uint64_t reached = 0;
        std::string why;
        const int copied = vol.copyBlocks(r.physical, start, bytes, fd, &why, &reached);
        if (copied != IMG_OK) {
            const std::string text = "block " + std::to_string(r.physical) + ": " + why;
            if (copied == IMG_E_WRITE) {
                ExtractLog::message("Error writing file %s: %s\n", hostPath.c_str(), text.c_str());
                return Fill::HostRefused;
            }
            // A damaged image: the file is kept as far as it could be
            // read, so its damage shows.
            ExtractLog::message("Error reading file %s: %s\n", hostPath.c_str(), text.c_str());
            return Fill::Damaged;
        }
        written += r.count;
        end = std::max(end, reached);
        if (progress)
            progress->progress(name, std::min(written, fullBlocks), fullBlocks);
    }
    if (damaged)
        return Fill::Damaged;
    // Holes, trailing ones included, are left unwritten.
    if (end != size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // A length the host cannot hold is the image's claim, not a full disk.
        const int err = errno;
        ExtractLog::message("Error writing file %s: %s\n", hostPath.c_str(), std::strerror(err));
        return hostCannotWrite(err) ? Fill::HostRefused : Fill::Dropped;
    }
    return Fill::Whole;
}

// Copies the bytes of file into fd, a new empty file. ok turns false for a
// size cut to what the block map can address.
TreeCopy::Fill TreeCopy::fillFile(const Inode &file, int fd, const std::string &name, const std::string &hostPath,
                                  bool &ok)
{
    const std::uint64_t size = fileSize(file, hostPath, ok);
    if (file.flags & ext::kFlagInlineData) {
        std::vector<unsigned char> data;
        if (vol.inlineData(file, data) != IMG_OK) {
            ExtractLog::message("Error reading file %s: %s\n", hostPath.c_str(), vol.err.c_str());
            ok = false;
        } else if (!rangecopy::writeExact(fd, 0, data.data(), data.size())) {
            ExtractLog::message("Error writing file %s: %s\n", hostPath.c_str(), std::strerror(errno));
            return Fill::HostRefused;
        }
        return Fill::Whole;
    }
    std::vector<ext::Run> runs;
    const bool whole = collectRuns(file, size, hostPath, runs);
    return copyRuns(fd, runs, size, !whole, name, hostPath, listener);
}

// Hands the copy of a file's bytes to the copy threads: the walk goes on
// creating the next entries meanwhile. The job owns fd.
void TreeCopy::copyBeside(int fd, std::vector<ext::Run> runs, std::uint64_t size, bool damaged, std::string rel,
                          std::string hostPath)
{
    copies->submit([this, fd, runs = std::move(runs), size, damaged, rel = std::move(rel),
                    hostPath = std::move(hostPath)] {
        Fill fill = Fill::Damaged;
        try {
            fill = copyRuns(fd, runs, size, damaged, rel, hostPath, nullptr);
        } catch (const std::bad_alloc &) {
            ExtractLog::message("Not enough Memory: file %s was not copied\n", hostPath.c_str());
            fill = Fill::Dropped;
        }
        if (::close(fd) != 0 && fill == Fill::Whole) {
            const int err = errno;
            ExtractLog::message("Error writing file %s: %s\n", hostPath.c_str(), std::strerror(err));
            fill = hostCannotWrite(err) ? Fill::HostRefused : Fill::Dropped;
        }
        if (fill == Fill::HostRefused || fill == Fill::Dropped)
            ::unlinkat(rootFd, rel.c_str(), 0);
        if (fill == Fill::HostRefused)
            writeProblem();
        else if (fill != Fill::Whole)
            problem();
    });
}

// A file of the tree: created straight in its (staging) folder.
bool TreeCopy::writeFile(const Inode &file, int dirFd, const std::string &name, const std::string &hostPath,
                         const std::string &rel)
{
    fileWriteFailed = false;
    // A file with several names becomes one host file with several names:
    // faithful, and a crafted image cannot multiply its data that way.
    if (file.linksCount > 1) {
        const auto found = linkedFiles.find(file.number);
        if (found != linkedFiles.end()) {
            ::unlinkat(dirFd, name.c_str(), 0);
            if (::linkat(rootFd, found->second.c_str(), dirFd, name.c_str(), 0) == 0)
                return true;
        }
    }
    // The staging folder is new, so a name is taken only by an earlier entry
    // of the same name (a damaged folder): that one is replaced, never
    // written through.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dirFd, name.c_str(), kFlags, 0644);
    if (fd < 0 && errno == EEXIST && ::unlinkat(dirFd, name.c_str(), 0) == 0)
        fd = ::openat(dirFd, name.c_str(), kFlags, 0644);
    if (fd < 0) {
        const int err = errno;
        ExtractLog::message("Error creating file %s. %s\n", hostPath.c_str(), std::strerror(err));
        fileWriteFailed = hostCannotWrite(err);
        return false;
    }
    bool ok = true;
    // Plain files of one name copy beside the walk; a listener hears of
    // every file in turn, and a file of several names must be whole before
    // its other names point at it.
    if (copies && !listener && file.linksCount <= 1 && !(file.flags & ext::kFlagInlineData) && !rel.empty()) {
        const std::uint64_t size = fileSize(file, hostPath, ok);
        std::vector<ext::Run> runs;
        const bool whole = collectRuns(file, size, hostPath, runs);
        copyBeside(fd, std::move(runs), size, !whole, rel, hostPath);
        return ok && whole;
    }
    const Fill fill = fillFile(file, fd, name, hostPath, ok);
    if (::close(fd) != 0 && fill != Fill::HostRefused && fill != Fill::Dropped) {
        const int err = errno;
        ExtractLog::message("Error writing file %s: %s\n", hostPath.c_str(), std::strerror(err));
        fileWriteFailed = hostCannotWrite(err);
        return false;
    }
    if (fill == Fill::HostRefused || fill == Fill::Dropped) {
        ::unlinkat(dirFd, name.c_str(), 0);
        fileWriteFailed = fill == Fill::HostRefused;
        return false;
    }
    if (fill == Fill::Damaged)
        return false;
    if (ok && file.linksCount > 1 && !rel.empty())
        linkedFiles.emplace(file.number, rel);
    return ok;
}

// An image whose root is a file: one output, written beside its name and
// put in place whole.
bool TreeCopy::writeRootFile(const Inode &file)
{
    fileWriteFailed = false;
    AtomicOutput out;
    AtomicOutput::Options options;
    options.mode = 0644;
    std::string why;
    if (!out.open(dest, options, why)) {
        const int err = errno;
        ExtractLog::message("Error creating file %s. %s\n", dest.c_str(), std::strerror(err));
        fileWriteFailed = hostCannotWrite(err);
        return false;
    }
    bool ok = true;
    const Fill fill = fillFile(file, out.descriptor(), dest, dest, ok);
    if (fill == Fill::HostRefused || fill == Fill::Dropped) {
        fileWriteFailed = fill == Fill::HostRefused;
        return false; // nothing half-written replaces what was there
    }
    if (!out.commit(why)) {
        const int err = errno;
        ExtractLog::message("Error writing file %s: %s\n", dest.c_str(), why.c_str());
        fileWriteFailed = hostCannotWrite(err);
        return false;
    }
    return ok && fill == Fill::Whole;
}

bool TreeCopy::linkTarget(const Inode &link, std::string &target)
{
    return vol.linkTarget(link, target);
}

void TreeCopy::recordLink(const Inode &link, const std::string &dirRel, const std::string &name)
{
    std::string target;
    if (!linkTarget(link, target)) {
        ExtractLog::message("Error reading link %s/%s: %s\n", dirRel.c_str(), name.c_str(), vol.err.c_str());
        problem();
        return;
    }
    target = target.substr(0, target.find('\0'));
    LinkListEntry e;
    e.target = target;
    e.dir = dirRel.empty() ? "/" : dirRel + "/";
    e.name = name;
    e.uid = link.uid;
    e.gid = link.gid;
    e.mode = link.mode;
    ExtractLog::message("record a link,strTarget:%s, dir:%s, child->file_name:%s, uid:%lu, gid:%lu, mode:%lu\n",
                        printable(target).c_str(), e.dir.c_str(), printable(name).c_str(), (unsigned long)e.uid,
                        (unsigned long)e.gid, (unsigned long)e.mode);
    std::string line;
    if (!formatLinkListLine(e, line)) {
        ExtractLog::message("Link %s%s cannot be listed: its target or name is empty or holds a line break\n",
                            e.dir.c_str(), printable(name).c_str());
        problem();
        return;
    }
    if (!linkList) {
        if (rootFd < 0 || !(linkList = openInRoot(linkListTemp))) {
            ExtractLog::message("Error creating file %s/%s.\n", dest.c_str(), kLinkListName);
            writeProblem();
            return;
        }
    }
    std::fputs(line.c_str(), linkList);
}

void TreeCopy::recordConfig(const Inode &inode, const std::string &rel)
{
    if (!fsConfig)
        return;
    FsConfigEntry e;
    e.path = rel.empty() ? "/" : rel;
    e.uid = inode.uid;
    e.gid = inode.gid;
    e.mode = inode.mode;
    const Status st = vol.securityAttributes(inode, e.label, e.capabilities);
    if (st != IMG_OK) {
        ExtractLog::message("Extended attributes of %s: %s\n", e.path.c_str(), vol.err.c_str());
        problem();
        if (st == IMG_E_DAMAGED)
            abort(IMG_E_DAMAGED);
    }
    const std::string line = formatFsConfigLine(e);
    std::fwrite(line.data(), 1, line.size(), fsConfig); // errors show in closeList()
}

} // namespace

// ---------------------------------------------------------------------------
// The reader

ExtImageReader::ExtImageReader()
    : d(new Impl)
{
}

ExtImageReader::~ExtImageReader() = default;

std::vector<std::string> ExtImageReader::volumeNames() const
{
    std::vector<std::string> names;
    for (const auto &v : d->volumes)
        names.push_back(v.name);
    return names;
}

const std::vector<LvmVolumeGroup> &ExtImageReader::volumeGroups() const { return d->groups; }

ExtImageReader::Impl::~Impl()
{
    for (int fd : fds)
        ::close(fd);
}

bool ExtImageReader::Impl::mountVolume(int fd, std::uint64_t size, std::uint64_t firstSector, const std::string &name,
                                       std::unique_ptr<ext::Volume> &out, ext::Inode &root)
{
    auto vol = std::make_unique<ext::Volume>(fd, firstSector, size);
    vol->readThrough(sparse);
    if (!vol->mount()) {
        if (vol->badMagic())
            ExtractLog::message("Bad Super Block. The drive %s is not ext2 formatted.\n", name.c_str());
        else
            ExtractLog::message("Bad Super Block on %s: %s\n", name.c_str(), vol->error().c_str());
        return false;
    }
    if (vol->incompatFeatures() & 0x1)
        ExtractLog::message("File system compression is used which is not supported.\n");
    if (vol->incompatFeatures() & 0x4)
        ExtractLog::message("The journal holds changes that were never applied; they are not read.\n");
    ExtractLog::message("Block size %u, inp %u, inodesize %u\n", vol->blockSize(), vol->inodesPerGroup(),
                        vol->inodeSize());
    if (!vol->readInode(ext::kRootInode, root)) {
        ExtractLog::message("Cannot read the root of %s \n", name.c_str());
        ExtractLog::message("%s\n", vol->error().c_str());
        return false;
    }
    // A root of another kind (an inode table pointing at zeros, say) would
    // copy nothing and pass for an empty filesystem.
    if (!root.isDir() && !root.isFile()) {
        ExtractLog::message("The root of %s is not a folder (mode 0x%x)\n", name.c_str(), unsigned(root.mode));
        return false;
    }
    if (root.flags & ext::kFlagEncrypted) {
        ExtractLog::message("The root of %s is encrypted and cannot be read without its key\n", name.c_str());
        return false;
    }
    out = std::move(vol);
    return true;
}

int ExtImageReader::extract(const std::string &imagePath, const std::string &destinationDir, ProgressListener *listener)
{
    const int status = extractImage(imagePath, destinationDir, listener, false);
    ExtractLog::flush();
    return status;
}

int ExtImageReader::extractSparse(const std::string &sparsePath, const std::string &destinationDir,
                                  ProgressListener *listener, std::uint64_t base, std::uint64_t length)
{
    const int status = extractImage(sparsePath, destinationDir, listener, true, base, length);
    ExtractLog::flush();
    return status;
}

const std::string &ExtImageReader::sparseError() const { return d->sparseError; }

std::uint64_t ExtImageReader::imageLength() const { return d->imageLength; }

int ExtImageReader::extractImage(const std::string &imagePath, const std::string &destinationDir,
                                 ProgressListener *listener, bool sparse, std::uint64_t base, std::uint64_t length)
{
    d->sparseError.clear();
    d->imageLength = 0;
    d->sparse = nullptr;
    if (imagePath.empty() || destinationDir.empty()) {
        ExtractLog::message("source file name or destination dir is NULL\n");
        return IMG_E_ARGUMENT;
    }
    try {
        ++d->diskCounter;
        const int fd = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ExtractLog::message("Cannot open %s: %s\n", imagePath.c_str(), std::strerror(errno));
            ExtractLog::message("No valid Ext2 Partitions found in the disk image.\n");
            return IMG_E_READ;
        }
        d->fds.push_back(fd);
        struct stat st{};
        std::uint64_t size = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size = std::uint64_t(st.st_size);
        } else {
            const off_t end = ::lseek(fd, 0, SEEK_END);
            size = end > 0 ? std::uint64_t(end) : 0;
        }

        if (sparse) {
            // Read in place: every read of the filesystem goes through the
            // chunk map, and no raw image is written.
            auto map = std::make_unique<SparseMap>();
            if (!map->load(fd, imagePath, base, length)) {
                d->sparseError = map->status().message();
                ExtractLog::message("%s: %s\n", imagePath.c_str(), d->sparseError.c_str());
                ExtractLog::message("No valid Ext2 Partitions found in the disk image.\n");
                return map->status().code();
            }
            size = map->length();
            d->sparse = map.get();
            d->maps.push_back(std::move(map));
        }
        d->imageLength = size;

        unsigned char mbr[512];
        ssize_t got = 0;
        if (d->sparse)
            got = d->sparse->read(0, mbr, sizeof mbr) ? ssize_t(sizeof mbr) : (errno ? -1 : 0);
        else
            got = ::pread(fd, mbr, sizeof mbr, 0);
        if (got < 0) {
            ExtractLog::message("No valid Ext2 Partitions found in the disk image.\n");
            return IMG_E_READ;
        }
        if (got < ssize_t(sizeof mbr)) {
            ExtractLog::message("Error Reading the MBR on %s \n", imagePath.c_str());
            ExtractLog::message("No valid Ext2 Partitions found in the disk image.\n");
            return IMG_E_FORMAT;
        }
        if (mbr[510] == 0x55 && mbr[511] == 0xAA) {
            if (!d->sparse) // a partitioned disk in a sparse image is not walked
                d->walkPartitions(fd, size, mbr);
            ExtractLog::message("No valid Ext2 Partitions found in the disk image.\n");
            return IMG_E_FORMAT;
        }
        ExtractLog::message("Partition Table Error on %s\n", imagePath.c_str());
        ExtractLog::message("Invalid End of sector marker\n");
        std::unique_ptr<ext::Volume> vol;
        ext::Inode root;
        if (!d->mountVolume(fd, size, 0, std::string(), vol, root)) {
            ExtractLog::message("No valid Ext2 Partitions found in the disk image.\n");
            return IMG_E_FORMAT;
        }
        ExtractLog::message("Linux Partition found on disk %d partition %d\n", d->diskCounter, 0);
        ext::Volume &v = *vol;
        d->volumes.push_back({imagePath, std::move(vol)});
        TreeCopy copy(v, fd, destinationDir, listener);
        return copy.run(root);
    } catch (const std::bad_alloc &) {
        ExtractLog::message("Not enough Memory: the extraction of %s was stopped\n", imagePath.c_str());
        return IMG_E_MEMORY;
    }
}
