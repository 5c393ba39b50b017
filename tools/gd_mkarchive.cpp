// gd_mkarchive ARCHIVE       writes the client's texture archive and checks it
//                            by decoding every face back both ways.
// gd_mkarchive --fixtures DIR writes the small test archives into DIR.
// gd_mkarchive --seeds DIR    writes the fuzzers' seeds into DIR/<harness>/.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/archive_content.h"
#include "tools/archive_fixtures.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--fixtures") == 0) {
        std::filesystem::create_directories(argv[2]);
        if (ArchiveFixtures::writeAll(argv[2]))
            return 0;
        std::fprintf(stderr, "gd_mkarchive: cannot write the fixtures into %s\n", argv[2]);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) {
        if (ArchiveFixtures::writeSeeds(argv[2]))
            return 0;
        std::fprintf(stderr, "gd_mkarchive: cannot write the seeds into %s\n", argv[2]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: gd_mkarchive ARCHIVE | --fixtures DIR | --seeds DIR\n");
        return 2;
    }
    std::vector<ArchiveContent::SEntry> const entries = ArchiveContent::build();
    if (!ArchiveContent::write(entries, argv[1])) {
        std::fprintf(stderr, "gd_mkarchive: cannot write %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> const faults = ArchiveContent::verify(entries, argv[1]);
    for (std::string const& fault : faults)
        std::fprintf(stderr, "gd_mkarchive: %s\n", fault.c_str());
    return faults.empty() ? 0 : 1;
}
