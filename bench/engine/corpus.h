// The benchmark corpus: Japanese running text, read once from the file bench/make_corpus.py made.
#pragma once

#include <string>

namespace sorina::bench {

// The text of $SORINA_CORPUS (UTF-8), cut or repeated to `chars` characters.
const std::u16string& Corpus(std::size_t chars);

}  // namespace sorina::bench
