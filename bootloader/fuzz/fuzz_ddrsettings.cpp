// libFuzzer target for the DDR settings: the first byte chooses the input's
// role. 0: a descriptor or exported settings file (XML) parsed with and
// without values, and imported against the sample settings of a valid
// image; 1: the image itself (settings block and DDR parameters), loaded,
// written back and exported. Besides crashes it checks that a refused file
// leaves the items as they were and that an accepted import fits the fields.

#include "bootloader/ascsetting.h"
#include "bootloader/bootimagewriter.h"
#include "bootloader/ddrsettings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string &folder()
{
    // A workspace of its own: the descriptors under res/DDR are found from
    // the current folder, and the parameter copy goes to tmp/.
    static const std::string dir = [] {
        const fs::path d = fs::temp_directory_path() / ("fuzz_ddrsettings." + std::to_string(::getpid()));
        fs::create_directories(d / "tmp");
        fs::create_directories(d / "res/DDR");
        const char *source = std::getenv("IMAGEWRIGHT_SOURCE_DIR");
        const fs::path res = source ? fs::path(source) / "res/DDR" : fs::path(IMAGEWRIGHT_FUZZ_RES_DDR);
        for (const auto &e : fs::directory_iterator(res))
            fs::copy_file(e.path(), d / "res/DDR" / e.path().filename(), fs::copy_options::overwrite_existing);
        fs::current_path(d);
        return d.string();
    }();
    return dir;
}

bool writeBytes(const std::string &path, const uint8_t *data, size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A valid chip 36 version 2 image with the sample settings.
const std::string &validImage()
{
    static const std::string path = [] {
        const std::string p = folder() + "/valid.img";
        BootImagePlan plan;
        plan.chip_type = 36;
        plan.ddr_version = 2;
        plan.ddr_settings = sample_ddr_settings(36, 2);
        if (write_boot_image(p, plan) != BL_OK)
            std::abort();
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    folder();
    const std::string input = folder() + "/input";
    if (!writeBytes(input, data + 1, size - 1))
        return 0;
    if (data[0] % 2 == 0) {
        DdrSettings parsed;
        parsed.parse(input, false);
        parsed.parse(input, true);
        DdrSettings settings;
        if (settings.load(validImage()) != BL_OK)
            std::abort();
        const auto before = settings.items;
        const BootloaderResult r = settings.import(validImage(), input);
        if (r != BL_OK) {
            if (settings.items.size() != before.size())
                std::abort(); // a refused file leaves the items
        } else {
            for (size_t k = 0; k < settings.items.size() && k < settings.layout()->fields.size(); ++k)
                if (settings.items[k].value > settings.layout()->fields[k].mask())
                    std::abort();
        }
    } else {
        DdrSettings settings;
        if (settings.load(input) == BL_OK && settings.layout()) {
            settings.write(input);
            std::filesystem::remove(folder() + "/export.xml");
            settings.exportTo(input, folder() + "/export.xml");
        }
    }
    return 0;
}
