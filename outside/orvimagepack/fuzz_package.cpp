// libFuzzer target for the package reader: opens, lists and verifies the
// input as a package held in memory, once with checksums verified and once
// without (so the fuzzer reaches the table and list parsing behind them).
// When the corpus folder is empty it is seeded with a few packages written by
// the real writer.

#include "outside/orvimagepack/package.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace orvpkg;

namespace {

class NullSink : public ByteSink
{
public:
    bool write(const void *, size_t) override { return true; }
};

void exercise(const uint8_t *data, size_t size, bool verify)
{
    MemorySource source(data, size);
    PackageReader reader;
    ReadOptions options;
    options.verifyChecksums = verify;
    if (reader.open(source, options) != PKG_OK)
        return;
    NullSink sink;
    for (size_t i = 0; i < reader.entries().size(); ++i)
        reader.streamEntry(i, &sink);
    reader.verifyData();
}

void writeSeed(const fs::path &corpus, const std::string &name, const std::string &list,
               const std::vector<std::pair<std::string, std::string>> &files)
{
    const fs::path work = fs::temp_directory_path() / ("iw-fuzz-seed-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::ofstream(work / "image.cfg", std::ios::binary) << list;
    for (const auto &[file, bytes] : files)
        std::ofstream(work / file, std::ios::binary) << bytes;
    std::string error;
    writePackage((work / "image.cfg").string(), work.string(), (corpus / name).string(), {}, error);
    fs::remove_all(work);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The first argument that is a folder is the corpus.
    for (int i = 1; i < *argc; ++i) {
        const char *arg = (*argv)[i];
        std::error_code ec;
        if (arg[0] == '-' || !fs::is_directory(arg, ec))
            continue;
        if (fs::directory_iterator(arg, ec) != fs::directory_iterator())
            break;
        writeSeed(arg, "seed-empty", "[LIST_NORMAL]\r\n", {});
        writeSeed(arg, "seed-three",
                  "[LIST_NORMAL]\r\nfile=\"a.PARTITION\" main_type=\"PARTITION\" sub_type=\"a\"\r\n"
                  "file=\"empty.USB\" main_type=\"USB\" sub_type=\"empty\"\r\n"
                  "[LIST_VERIFY]\r\nfile=\"b.VERIFY\"  main_type=\"VERIFY\"  sub_type=\"b\"\r\n",
                  {{"a.PARTITION", std::string(5000, 'a')}, {"empty.USB", ""}, {"b.VERIFY", "bb"}});
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    exercise(data, size, true);
    exercise(data, size, false);
    return 0;
}
