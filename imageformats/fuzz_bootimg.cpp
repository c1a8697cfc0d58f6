// libFuzzer target: the boot image unpacker on arbitrary file contents, the
// headers of every version and of vendor_boot images among them. Besides
// crashes it checks the unpacker's promise: a refused image leaves the output
// folder empty, an accepted one leaves at least five files (its text files
// and its kernel and ramdisk, or the vendor ramdisk and its fields).

#include "imageformats/bootimg.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_dir;
std::string g_image;
std::string g_out;

std::vector<std::string> list_and_clear(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    for (const std::string &n : names)
        unlink((dir + "/" + n).c_str());
    return names;
}

void remove_scratch()
{
    list_and_clear(g_out);
    rmdir(g_out.c_str());
    unlink(g_image.c_str());
    rmdir(g_dir.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The unpacker prints on both streams at every run; keep libFuzzer's and
    // the sanitizers' reports, drop the rest.
    bool masked = false;
    for (int i = 1; i < *argc; ++i)
        masked = masked || std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0;
    if (!masked) {
        static std::vector<char *> args;
        args.assign(*argv, *argv + *argc);
        static char mask[] = "-close_fd_mask=3";
        args.push_back(mask);
        args.push_back(nullptr);
        *argv = args.data();
        *argc += 1;
    }
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/fuzz_bootimg.XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    g_dir = templ;
    g_image = g_dir + "/boot.partition";
    g_out = g_dir + "/out";
    mkdir(g_out.c_str(), 0700);
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(g_image.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    const int rc = unpackbootimg(g_image.c_str(), g_out.c_str());
    const std::vector<std::string> left = list_and_clear(g_out);
    if (rc != 0 && !left.empty())
        std::abort(); // a refused image must leave nothing behind
    if (rc == 0 && left.size() < 5)
        std::abort(); // an accepted one always gives its five files
    return 0;
}
