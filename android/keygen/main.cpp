// Makes the default signing key pairs of a build tree when they are missing:
//   iw_defaultkeys FOLDER
#include "defaultkeys.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: iw_defaultkeys FOLDER\n");
        return 2;
    }
    std::string error;
    const int made = ensureDefaultKeys(argv[1], &error);
    if (made < 0) {
        std::fprintf(stderr, "iw_defaultkeys: %s\n", error.c_str());
        return 1;
    }
    if (made > 0)
        std::printf("iw_defaultkeys: made %d key pairs in %s\n", made, argv[1]);
    return 0;
}
