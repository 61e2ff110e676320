// The benchmark corpus (Japanese running text, read once from the file bench/make_corpus.py
// made) and a window that does nothing, for timing the engine alone.
#pragma once

#include <string>

#include "engine/quiet_window.h"
#include "engine/run.h"

namespace sorina::bench {

using sorina::QuietWindow;

// The text of $SORINA_CORPUS (UTF-8), cut or repeated to `chars` characters.
const std::u16string& Corpus(std::size_t chars);

}  // namespace sorina::bench
