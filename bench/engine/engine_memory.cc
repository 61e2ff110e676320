// Peak memory of a whole run (result page included) over n characters, in copies of the text.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/engine/corpus.h"
#include "engine/result_page.h"
#include "engine/run.h"

namespace {

using namespace sorina;

// Finds the line that begins with `field`, colon included, and parses the number after it; strtol
// skips the blanks and stops before the unit. Gives -1 when no line matches.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000;
    const std::string folder = (std::filesystem::temp_directory_path() / "sorina-bench").string();
    std::filesystem::create_directories(folder);
    // The corpus is built here, ahead of the first reading, so its memory counts in `before` and
    // not in the rise.
    bench::QuietWindow window(bench::Corpus(n), folder);

    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak count from here
    const long before = StatusKb("VmRSS:");
    TranslateJtoA(window);
    const long peak = StatusKb("VmHWM:");
    // A character takes two bytes: the default 100,000,000 make 195,312.5 kB, so a rise of 390,625
    // kB prints as 2.00 copies.
    const double copy_kb = static_cast<double>(n) * sizeof(char16_t) / 1024.0;
    std::printf("characters: %zu\nsource: %.1f MB\nrise during the run: %.1f MB = %.2f copies of the text\n", n,
                copy_kb / 1024.0, (peak - before) / 1024.0, (peak - before) / copy_kb);
    std::filesystem::remove(std::filesystem::path(folder) / "temp.html");
}
