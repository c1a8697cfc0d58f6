// The package operations one at a time, for bench/package_bench.sh:
//   pkgbench pack IMAGE_CFG DIR OUTPUT | unpack PACKAGE DIR | check PACKAGE

#include "outside/orvimagepack/orvimagepack.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    COrvImagePack lib;
    int rc = -1;
    if (argc == 5 && !std::strcmp(argv[1], "pack"))
        rc = lib.OrvImg_pack(argv[2], argv[3], argv[4], 2);
    else if (argc == 4 && !std::strcmp(argv[1], "unpack"))
        rc = lib.OrvImg_unpack(argv[2], argv[3]);
    else if (argc == 3 && !std::strcmp(argv[1], "check"))
        rc = lib.OrvImg_check(argv[2]);
    else {
        std::fprintf(stderr, "usage: pkgbench pack IMAGE_CFG DIR OUTPUT | unpack PACKAGE DIR | check PACKAGE\n");
        return 2;
    }
    if (rc < 0)
        std::fprintf(stderr, "pkgbench: %s\n", lib.lastError().c_str());
    return rc < 0 ? 1 : 0;
}
