/*
 * Checks the in-place replacement on whole strings, broken UTF-8 included, and then the table
 * itself through the single-character lookup.
 */
#include "engine/reading/old_forms.h"

#include <gtest/gtest.h>

namespace sorina::reading {
namespace {

TEST(OldForms, BecomeModernInPlaceAndNothingElseChanges) {
    const struct {
        const char* name;
        std::string text, want;
    } cases[] = {
        {"old forms", "國語の敎科書を讀んだ", "国語の教科書を読んだ"},
        {"a variant", "髙橋", "高橋"},
        {"modern text", "国語と教科書", "国語と教科書"},
        {"kana, Latin and a four-byte kanji", "abc かな 𠮷", "abc かな 𠮷"},
        {"a broken byte before an old form", "\xE5國", "\xE5国"},
        {"a truncated sequence at the end", "學\xE5\x9C", "学\xE5\x9C"},
    };
    for (const auto& c : cases) {
        std::string t = c.text;
        const bool changed = ModernizeInPlace(t);
        EXPECT_EQ(t, c.want) << c.name;
        EXPECT_EQ(t.size(), c.text.size()) << c.name;
        // Text that needs no replacement must also report false.
        EXPECT_EQ(changed, c.text != c.want) << c.name;
    }
}

TEST(OldForms, EveryPairIsThreeBytesOnBothSides) {
    // Covers the table's whole range and more, so a new pair is checked without being listed here.
    for (char32_t c = 0x3400; c <= 0xFFFF; ++c) {
        const char32_t m = ModernForm(c);
        if (m == c) continue;
        EXPECT_TRUE(m >= 0x800 && m <= 0xFFFF) << static_cast<unsigned>(c);
        // A lookup takes one step only, so a chain of pairs would leave an old form in the text.
        EXPECT_EQ(ModernForm(m), m) << "a modern form that is itself old: " << static_cast<unsigned>(m);
    }
}

}  // namespace
}  // namespace sorina::reading
