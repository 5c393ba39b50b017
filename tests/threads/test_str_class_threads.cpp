#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "include/string/str_class.h"

namespace {

// Texts on different threads share only the empty buffer and the out-of-range
// dummies; under ThreadSanitizer this shows that neither is a race.
TEST(CStringThreads, DifferentTextsOnDifferentThreads)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 2000;
    std::vector<std::string> results(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &results] {
            CString text;
            for (int i = 0; i < ROUNDS; ++i) {
                CString empty;
                empty = "";
                text[0] = 'x';
                text[text.Length() + 1] = 'y';
                text.SetLength(0);
                text += CString(t);
            }
            results[t] = std::string(text.c_str()) + (text[0u] == 0 ? "" : "?");
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(results[t], std::to_string(t));
}

}  // namespace
