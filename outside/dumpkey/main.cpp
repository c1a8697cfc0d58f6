// dumpkey CERT...: prints the recovery key list for the certificates, in the
// order given: the entries separated by ",\n", the last followed by "\n".
// Nothing is printed unless every certificate gives an entry; a refused one
// is named on standard error and the exit status is 1.

#include "dumpkey.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: dumpkey CERTIFICATE...\n");
        return 1;
    }
    std::string list;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        const std::string entry = recoveryKeyEntry(argv[i], &error);
        if (entry.empty()) {
            std::fprintf(stderr, "dumpkey: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        if (!list.empty())
            list += ",\n";
        list += entry;
    }
    list += '\n';
    return std::fwrite(list.data(), 1, list.size(), stdout) == list.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
