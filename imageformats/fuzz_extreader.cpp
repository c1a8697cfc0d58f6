// libFuzzer target: the ext2/ext3/ext4 extractor on arbitrary images. An
// input that holds an ext superblock is used as it is; any other is read as
// a base image choice and patches (offset, length, bytes) over one of three
// small valid filesystems that mke2fs builds at start (ext4 with extents,
// ext2 with block maps, ext4 with inline data), so the fuzzer spends its
// time on damaged but plausible images. Besides crashes it checks that the
// extraction writes nothing outside its destination.

#include "imageformats/byteorder.h"
#include "imageformats/extimage.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string g_dir;
std::string g_image;
std::string g_out;
std::vector<std::vector<unsigned char>> g_bases;

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<unsigned char> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool run(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void makeTree(const std::string &root)
{
    namespace fs = std::filesystem;
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/a/b/c");
    writeFile(root + "/small", "hello\n");
    writeFile(root + "/five", std::string(5000, 'f'));
    writeFile(root + "/bin/tool", std::string(70000, 't'));
    writeFile(root + "/a/b/c/leaf", "leaf");
    std::string holes(3000, 'h');
    holes.resize(40000);
    holes += "tail";
    writeFile(root + "/holes", holes);
    fs::create_symlink("tool", root + "/bin/sh");
    fs::create_symlink(std::string(90, 'L'), root + "/bin/long");
}

std::vector<unsigned char> makeBase(const std::string &tree, const std::vector<std::string> &options,
                                    const std::string &sizeKiB)
{
    const std::string image = g_dir + "/base.img";
    std::vector<std::string> args{"mke2fs", "-q", "-F", "-N", "64", "-m", "0"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-d", tree, image, sizeKiB + "k"});
    ::unlink(image.c_str());
    if (!run(args) && !run([&] {
            args[0] = "/usr/sbin/mke2fs";
            return args;
        }()))
        std::abort();
    return readFile(image);
}

bool onlyExpectedEntries()
{
    bool ok = true;
    if (DIR *d = opendir(g_dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && n != "in.img" && n != "out" && n != "tree" && n != "ext2explorelog.log"
                && n != "base.img")
                ok = false;
        }
        closedir(d);
    }
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/fuzz_extreader.XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    g_dir = templ;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    g_image = g_dir + "/in.img";
    g_out = g_dir + "/out";
    const std::string tree = g_dir + "/tree";
    makeTree(tree);
    g_bases.push_back(makeBase(tree, {"-t", "ext4", "-b", "1024", "-I", "256", "-O", "^has_journal,64bit"}, "256"));
    g_bases.push_back(makeBase(tree, {"-t", "ext2", "-b", "1024", "-I", "128"}, "256"));
    g_bases.push_back(
        makeBase(tree, {"-t", "ext4", "-b", "4096", "-I", "256", "-O", "^has_journal,inline_data,^64bit"}, "512"));
    // The log goes to the work folder, rewritten at every run.
    if (chdir(g_dir.c_str()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<unsigned char> image;
    if (size >= 2048 && data[1080] == 0x53 && data[1081] == 0xEF) {
        image.assign(data, data + size);
    } else if (size > 0) {
        image = g_bases[data[0] % g_bases.size()];
        // Patches: offset (u32), length (u8), bytes.
        std::size_t i = 1;
        while (i + 5 <= size) {
            const std::size_t offset = getLe32(data + i) % image.size();
            const std::size_t length = data[i + 4] % 32;
            i += 5;
            for (std::size_t k = 0; k < length && i < size; ++k, ++i) {
                if (offset + k < image.size())
                    image[offset + k] = data[i];
            }
        }
    } else {
        return 0;
    }
    writeFile(g_image, std::string(image.begin(), image.end()));

    ExtractLog::open();
    {
        ExtImageReader reader;
        reader.extract(g_image, g_out);
    }
    ExtractLog::close();
    if (!onlyExpectedEntries())
        std::abort(); // something was written outside the destination
    std::error_code ec;
    std::filesystem::remove_all(g_out, ec);
    return 0;
}
