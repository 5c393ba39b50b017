// A log shared by threads keeps every entry whole.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "include/general/log.h"
#include "tests/support/scratch_folder.h"

// Four threads write 200 entries each into one log, and the file read back must hold 800 lines
// with the word "entry" exactly once in each, so a lost, torn or merged entry shows up.
TEST(MutexLog, ConcurrentEntriesStayWhole)
{
    TestSupport::ScratchFolder const scratch;
    std::string const path = scratch.path("log.txt");
    constexpr int THREADS = 4;
    constexpr int ENTRIES = 200;
    {
        // The block ends the log's life before the file is read, so that nothing it might still
        // hold is missing from the count.
        CMutexLog log(CString(path.c_str()), true);
        std::vector<std::thread> writers;
        for (int t = 0; t < THREADS; ++t)
            writers.emplace_back([&log, t] {
                CString const entry = CString("entry of writer ") + CString(t) + CString("\n");
                for (int i = 0; i < ENTRIES; ++i)
                    log.log(entry, i % 2 == 0);
            });
        for (auto& writer : writers)
            writer.join();
    }
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_NE(line.find("entry of writer "), std::string::npos) << line;
        EXPECT_EQ(line.find("entry", line.find("entry") + 1), std::string::npos) << line;
    }
    EXPECT_EQ(lines, THREADS * ENTRIES);
}
