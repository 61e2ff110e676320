/*
 * Decodes the file named by SORINA_CORPUS once and hands out texts of the wanted length, each kept
 * in a map under that length until the process ends.
 */
#include "bench/engine/corpus.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/text/utf.h"
#include "engine/textfile.h"

namespace sorina::bench {

const std::u16string& Corpus(std::size_t chars) {
    static std::map<std::size_t, std::u16string> cache;
    auto it = cache.find(chars);
    if (it != cache.end()) return it->second;
    const char* path = std::getenv("SORINA_CORPUS");
    if (!path) {
        std::fprintf(stderr, "set SORINA_CORPUS to a corpus file (bench/engine_bench.sh makes one)\n");
        std::exit(2);
    }
    static const std::u16string whole = text::DecodeUtf8(ReadFileBytes(path, 1ull << 40));
    std::u16string text;
    text.reserve(chars);
    while (text.size() < chars) text.append(whole, 0, std::min(whole.size(), chars - text.size()));
    // Map nodes stay put when others are added, so references handed out earlier remain valid.
    return cache.emplace(chars, std::move(text)).first->second;
}

}  // namespace sorina::bench
