// The window's Japanese-to-ソリナ語 run with kanji read as kana first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/reading/kanji_reader.h"
#include "engine/window_access.h"

namespace sorina::reading {

// A text (UTF-16) with the kanji words of each line read as kana; everything else is kept
// as it was. Adds the kanji left unread to unread. progress, when given, is told after
// each unit how many code units of text have been read so far.
std::u16string ReadKanji(std::u16string_view text, KanjiReader& reader, std::size_t& unread,
                         const std::function<void(std::size_t)>& progress = {});

// As TranslateJtoA, with the kanji read first: the title shows the share of the source
// read, window events are let run between units as the plain run lets them, and the result
// page shows the source as typed and its translation. Returns the number of kanji left unread.
std::size_t TranslateJtoAReadingKanji(WindowAccess& window, KanjiReader& reader, const Clock& clock = SystemClock());

}  // namespace sorina::reading
