#include "cli/translator.h"

#include <gtest/gtest.h>

#include "cli/transcoder.h"
#include "engine/text/eucjp.h"
#include "cli/test_util.h"
#include "engine/known_words.h"

namespace sorina::cli {
namespace {

using namespace sorina::cli::testing;

constexpr Direction kDirections[] = {Direction::JtoA, Direction::AtoJ};
constexpr Encoding kEncodings[] = {Encoding::Cp932, Encoding::Utf8};

std::string FirstDifference(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    char buf[96];
    std::snprintf(buf, sizeof buf, "sizes %zu and %zu, first difference at byte %zu", a.size(), b.size(), i);
    return buf;
}

TEST(ByteTranslator, KnownWordsInEveryEncoding) {
    for (const sorina::testing::KnownWord& c : sorina::testing::kKnownWords)
        for (Encoding from : kEncodings)
            for (Encoding to : kEncodings) {
                const auto r = Stream(Encode(c.in, from), {c.d, from, to, false});
                EXPECT_EQ(r.out, Encode(c.out, to)) << Name(c.d) << " " << Name(from) << " to " << Name(to);
            }
}

// Every kana, at every offset within a block, so that each lands at the end of a block
// and across into the next; on every byte-level path the processor has.
TEST(ByteTranslator, AllKanaAtEveryBlockOffsetMatchTheEngine) {
    for (Simd simd : AvailableSimd())
        for (Encoding e : kEncodings) {
            const std::u16string kana = Cp932Safe(AllKana() + u"漢字、。");
            for (Direction d : kDirections)
                for (std::size_t shift = 0; shift < 64; ++shift) {
                    const std::string in = std::string(shift, 'x') + Encode(kana + kana + kana, e);
                    const std::string expected = EngineTranslate(in, d, e, e);
                    const auto r = Stream(in, {d, e, e, false, simd});
                    ASSERT_EQ(r.out, expected) << Name(simd) << " " << Name(e) << " " << Name(d) << " shift " << shift
                                               << ": " << FirstDifference(r.out, expected);
                }
        }
}

// Kanji pairs are checked by the range of their trail bytes rather than looked up: a trail
// out of range is a bad byte wherever the pair stands in a block, the last byte included.
TEST(ByteTranslator, KanjiLeadWithABadTrailAtEveryBlockOffset) {
    const std::string kanji = Encode(u"漢字変換翻訳日本語", Encoding::Cp932);
    const std::string kana = Encode(u"かなカナ、", Encoding::Cp932);
    for (Simd simd : AvailableSimd())
        for (const char trail : {'\x7F', '\x20', '\xFD', '\x0A'})
            for (std::size_t shift = 0; shift < 70; ++shift) {
                std::string in = std::string(shift, 'x') + "\x8A" + trail;
                for (int k = 0; k < 12; ++k) in += kanji + kana;
                in = kanji + kana + in;
                const std::string expected = EngineTranslate(in, Direction::JtoA, Encoding::Cp932, Encoding::Utf8);
                const auto r = Stream(in, {Direction::JtoA, Encoding::Cp932, Encoding::Utf8, false, simd});
                ASSERT_EQ(r.out, expected)
                    << Name(simd) << " trail " << int(static_cast<unsigned char>(trail)) << " shift " << shift;
                // FD is no character alone either.
                const std::size_t bad = trail == '\xFD' ? 2 : 1;
                ASSERT_EQ(r.warnings.size(), bad) << Name(simd) << " shift " << shift;
                const auto same = Stream(in, {Direction::JtoA, Encoding::Cp932, Encoding::Cp932, false, simd});
                const std::string bad_at = std::to_string(kanji.size() + kana.size() + shift);
                ASSERT_EQ(same.warnings.size(), bad) << Name(simd) << " shift " << shift;
                EXPECT_NE(same.warnings[0].find("byte offset " + bad_at + ": 8A"), std::string::npos)
                    << same.warnings[0];
            }
}

TEST(ByteTranslator, RandomTextMatchesTheEngineForEveryPairOfEncodings) {
    std::mt19937 rng(6);
    for (int round = 0; round < 20; ++round) {
        const std::u16string text = Cp932Safe(RandomText(rng, 5000));
        for (Encoding from : kEncodings)
            for (Encoding to : kEncodings)
                for (Direction d : kDirections)
                    for (Simd simd : AvailableSimd()) {
                        const std::string in = Encode(text, from);
                        const std::string expected = EngineTranslate(in, d, from, to);
                        const auto r = Stream(in, {d, from, to, false, simd});
                        ASSERT_EQ(r.out, expected)
                            << "round " << round << " " << Name(from) << " to " << Name(to) << " " << Name(d) << " "
                            << Name(simd) << ": " << FirstDifference(r.out, expected);
                        // Into code page 932 from another encoding, 〜 and the others whose
                        // bytes read back as other characters have their one warning.
                        const bool losses =
                            to == Encoding::Cp932 && from != Encoding::Cp932 &&
                            std::any_of(text.begin(), text.end(), [](char16_t c) { return !Cp932KeepsChar(c); });
                        ASSERT_EQ(r.warnings.size(), losses ? 1u : 0u) << Name(from) << " to " << Name(to);
                        if (losses) {
                            EXPECT_NE(r.warnings[0].find("back from code page 932"), std::string::npos);
                        }
                    }
    }
}

// Random bytes are mostly bad: into another encoding that can carry U+FFFD, the result is
// the engine's decoding, U+FFFD and all.
TEST(ByteTranslator, RandomBytesDecodeAsTheEngineDecodes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string in = RandomBytes(rng, 300);
        // Some rounds mostly text, so the fast lane sees bad bytes amid good blocks.
        if (round % 2 == 0) {
            const std::u16string text = Cp932Safe(RandomText(rng, 400));
            const Encoding e = round % 4 == 0 ? Encoding::Cp932 : Encoding::Utf8;
            std::string good = Encode(text, e);
            for (int k = 0; k < 5; ++k) good[rng() % good.size()] = static_cast<char>(rng());
            in = good;
        }
        for (Encoding from : kEncodings)
            for (Direction d : kDirections)
                for (Simd simd : AvailableSimd()) {
                    const Encoding to = from == Encoding::Cp932 ? Encoding::Utf8 : Encoding::Utf16LE;
                    const std::string expected =
                        Mapped(from == Encoding::Cp932 ? DecodeCp932(in) : DecodeUtf8(in), d, to);
                    const auto r = Stream(in, {d, from, to, false, simd});
                    ASSERT_EQ(r.out, expected) << "round " << round << " from " << Name(from) << " " << Name(simd)
                                               << ": " << FirstDifference(r.out, expected);
                }
        // In the same encoding too, where the blocks run: every byte the engine decodes
        // keeps its bytes or is its mapping, and bad ones are kept alike.
        for (Encoding e : kEncodings)
            for (Simd simd : AvailableSimd()) {
                const auto reference = Stream(in, {Direction::JtoA, e, e, false, Simd::kNone});
                const auto r = Stream(in, {Direction::JtoA, e, e, false, simd});
                ASSERT_EQ(r.out, reference.out) << "round " << round << " " << Name(e) << " " << Name(simd);
                ASSERT_EQ(r.warnings, reference.warnings) << "round " << round << " " << Name(e) << " " << Name(simd);
            }
    }
}

// With the input's encoding kept, bytes that do not decode are written back as they came
// (with a warning), wherever they stand in a block: on the careful loops, on each fast lane,
// and on the general path that UTF-16 takes. Only a change of encoding replaces them.
TEST(ByteTranslator, SameEncodingKeepsBytesThatDoNotDecodeOnEveryPath) {
    struct Case {
        Encoding e;
        std::string bad;  // with what follows it when that is part of the story
        std::size_t warnings;
        bool at_end;  // the input ends with them
        // What the output holds for them: empty when they are kept. A code page 932 lead
        // byte is not kept, as the translated character after it could pair with it.
        std::string replaced = {};
    } cases[] = {
        {Encoding::Cp932, "\x80", 1, false},
        {Encoding::Cp932, "\xA0", 1, false},
        {Encoding::Cp932, "\xFD", 1, false},
        {Encoding::Cp932, "\xFE", 1, false},
        {Encoding::Cp932, "\xFF", 1, false},
        {Encoding::Cp932, "\x82\x20", 1, false, "? "},     // a lead whose trail is a space
        {Encoding::Cp932, "\x8A\x7F", 1, false, "?\x7F"},  // a kanji lead with a trail out of range
        {Encoding::Cp932, "\x85\x40", 1, false, "?@"},     // a pair in range that is no character
        {Encoding::Cp932, "\x82", 1, true, "?"},
        {Encoding::Utf8, "\x80", 1, false},
        {Encoding::Utf8, "\xFF", 1, false},
        {Encoding::Utf8, "\xC0\xAF", 2, false},
        {Encoding::Utf8, "\xE3\x81z", 2, false},
        {Encoding::Utf8, "\xED\xA0\x80", 3, false},
        {Encoding::Utf8, "\xF0\x9F\x98 ", 3, false},
        {Encoding::Utf8, "\xF4\x90\x80\x80", 4, false},
        {Encoding::Utf8, "\xE3\x81", 2, true},
        {Encoding::Utf16LE, std::string("\x00\xDC", 2), 1, false},
        {Encoding::Utf16LE, std::string("\x00\xD8\x41\x00", 4), 1, false},
        {Encoding::Utf16LE, "\x41", 1, true},
        {Encoding::Utf16BE, std::string("\xDC\x00", 2), 1, false},
    };
    const std::u16string text = u"かなカナ漢字、。ｶﾅ abc かきくけこ日本語ソリナ\r\n";
    for (const Case& c : cases)
        for (Simd simd : AvailableSimd())
            for (std::size_t shift = 0; shift < 64; ++shift) {
                std::u16string before = std::u16string(shift, u'x');
                for (int k = 0; k < 8; ++k) before += text;
                std::u16string after;
                if (!c.at_end)
                    for (int k = 0; k < 4; ++k) after += text;
                const std::string in = Encode(before, c.e) + c.bad + Encode(after, c.e);
                const std::string expected = Mapped(before, Direction::JtoA, c.e) +
                                             (c.replaced.empty() ? c.bad : c.replaced) +
                                             Mapped(after, Direction::JtoA, c.e);
                for (std::size_t chunk : {0, 5}) {
                    const auto r = Stream(in, {Direction::JtoA, c.e, c.e, false, simd}, chunk);
                    ASSERT_TRUE(r.out == expected) << Name(c.e) << " " << Name(simd) << " shift " << shift << " chunk "
                                                   << chunk << ": " << FirstDifference(r.out, expected);
                    ASSERT_EQ(r.warnings.size(), c.warnings) << Name(c.e) << " " << Name(simd) << " shift " << shift;
                    const std::string at = "byte offset " + std::to_string(Encode(before, c.e).size()) + ": ";
                    EXPECT_NE(r.warnings[0].find(at), std::string::npos) << r.warnings[0];
                    EXPECT_TRUE(
                        r.warnings[0].ends_with(c.replaced.empty() ? "; kept as it was" : R"(; written as "?")"))
                        << r.warnings[0];
                }
            }
}

// Input and output in one encoding change nothing but the kana: a code page 932 pair
// that has a twin (NEC and IBM forms of one kanji) keeps its own bytes.
TEST(ByteTranslator, SameEncodingKeepsTheBytesOfWhatItDoesNotMap) {
    const std::string twin = "\xED\x40\xFA\x5C";  // U+7E8A twice, in its two forms
    const std::string in = twin + "\x82\xA0" + std::string(100, 'a') + twin + "\x82\xA0";
    const auto r = Stream(in, {Direction::JtoA, Encoding::Cp932, Encoding::Cp932, false});
    EXPECT_EQ(r.out, twin + "\x83\x8F" + std::string(100, 'a') + twin + "\x83\x8F");
}

TEST(ByteTranslator, StopsAtACharacterTheOutputCannotCarry) {
    const ByteTranslator t(Direction::JtoA, Encoding::Utf8, Encoding::Cp932);
    const std::string in = "あ\r\nい😀う";
    std::vector<std::uint8_t> out(in.size() * kMaxOutputPerInputByte + kOutputSlack);
    TextPosition pos;
    const Step s = t.Translate(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), true, out.data(), pos);
    EXPECT_EQ(s.stop, Step::Stop::kUnencodable);
    EXPECT_EQ(s.unencodable, U'\U0001F600');
    EXPECT_EQ(s.consumed, std::string("あ\r\nい").size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), s.out - out.data()), "\x83\x8F\r\n\x83\x7E");
    EXPECT_EQ(pos.line, 1u);
    EXPECT_EQ(pos.column, 1u);
}

TEST(ByteTranslator, LeavesAnIncompleteSequenceUnlessFinal) {
    struct Case {
        Encoding e;
        std::string_view in;
        std::size_t left;
    } cases[] = {
        {Encoding::Cp932, "a\x82", 1},
        {Encoding::Utf8, "a\xE3\x81", 2},
        {Encoding::Utf8, "a\xF0\x9F\x98", 3},
    };
    for (const Case& c : cases) {
        const ByteTranslator t(Direction::JtoA, c.e, c.e);
        std::vector<std::uint8_t> out(64);
        TextPosition pos;
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.in.data());
        Step s = t.Translate(p, c.in.size(), false, out.data(), pos);
        EXPECT_EQ(s.stop, Step::Stop::kEnd) << Name(c.e);
        EXPECT_EQ(c.in.size() - s.consumed, c.left) << Name(c.e);
        s = t.Translate(p + 1, c.in.size() - 1, true, out.data(), pos);
        EXPECT_EQ(s.stop, Step::Stop::kBadBytes) << Name(c.e);
    }
}

bool HasCombiningMark(std::u16string_view s) {
    return s.find(u'\u3099') != std::u16string_view::npos || s.find(u'\u309A') != std::u16string_view::npos;
}

// Voiced kana written with a mark, against the known words: at every offset around the
// first block's end, on every path (the careful loops, each lane, the general path between
// encodings), and fed in pieces small enough to part a mark from its kana, or the kana itself.
TEST(ByteTranslator, VoicingMarksJoinOnEveryPathAtEveryOffset) {
    const std::pair<Encoding, Encoding> pairs[] = {
        {Encoding::Cp932, Encoding::Cp932}, {Encoding::Utf8, Encoding::Utf8},    {Encoding::Cp932, Encoding::Utf8},
        {Encoding::Utf8, Encoding::Cp932},  {Encoding::Utf8, Encoding::Utf16LE}, {Encoding::EucJp, Encoding::Utf8},
        {Encoding::Iso2022Jp, Encoding::Cp932},
    };
    // No kana: the same in both directions.
    const std::u16string filler = u"漢字 abcdefghijklmnopqrstuvwxyz 日本語。\r\n";
    for (const sorina::testing::KnownWord& w : sorina::testing::kWordsWithMarks)
        for (const auto& [from, to] : pairs) {
            // Only the UTFs have the combining marks.
            const auto utf = [](Encoding e) { return e == Encoding::Utf8 || e == Encoding::Utf16LE; };
            if (HasCombiningMark(w.in) && !(utf(from) && utf(to))) continue;
            for (Simd simd : AvailableSimd())
                for (std::size_t shift = 0; shift < 68; ++shift) {
                    std::u16string source(shift, u'x'), expected(shift, u'x');
                    for (int k = 0; k < 3; ++k) {
                        source += std::u16string(w.in) + filler;
                        expected += std::u16string(w.out) + filler;
                    }
                    const std::string in = Encode(source, from), out = Encode(expected, to);
                    for (std::size_t chunk : {0, 1, 2, 4, 5, 7}) {
                        if (chunk != 0 && shift > 8) continue;
                        const auto r = Stream(in, {w.d, from, to, false, simd}, chunk);
                        ASSERT_EQ(r.out, out)
                            << EncodeUtf8(w.in) << " " << Name(from) << " to " << Name(to) << " " << Name(simd)
                            << " shift " << shift << " chunk " << chunk << ": " << FirstDifference(r.out, out);
                        EXPECT_TRUE(r.warnings.empty());
                    }
                }
        }
}

// Text where kana and their marks fall anywhere against the lanes' blocks, the scalar loop's
// stretches between them and the buffers of a stream: long runs the lanes take (kana, kanji,
// ASCII) broken by a kana and its mark, a mark after no kana, or a mark after a mark, fed in
// pieces of random sizes around those lengths, on every path; the engine's reading whole is
// the answer.
TEST(ByteTranslator, VoicingMarksJoinWhereverBlocksAndBuffersEnd) {
    const std::u16string lane_text = u"日本語のかなとカナを漢字にまぜた文章です。abc def\r\n";
    const std::u16string joined[] = {u"ｶﾞ", u"ﾊﾟ", u"か\u3099", u"ハ\u309A", u"ｳﾞ", u"ﾞ", u"ｶﾞﾞ", u"\u3099"};
    std::mt19937 rng(13);
    for (int round = 0; round < 40; ++round) {
        std::u16string text;
        std::uniform_int_distribution<std::size_t> run(0, 400), pick(0, std::size(joined) - 1);
        while (text.size() < 6000) {
            const std::size_t n = run(rng);
            for (std::size_t i = 0; i < n; ++i) text += lane_text[(text.size() + i) % lane_text.size()];
            text += joined[pick(rng)];
        }
        // Pieces a little either side of a block, a stretch of the scalar loop, or a few characters.
        const std::size_t sizes[] = {1, 2, 3, 5, 63, 64, 65, 67, 255, 256, 257, 259, 1000, 4099};
        std::vector<std::size_t> cuts;
        std::uniform_int_distribution<std::size_t> size(0, std::size(sizes) - 1);
        for (std::size_t at = 0; at < 3 * text.size(); at += sizes[size(rng)]) cuts.push_back(at);
        for (Encoding from : kEncodings)
            for (Encoding to : kEncodings) {
                // Code page 932 has no combining mark.
                const std::u16string source = from == Encoding::Cp932 || to == Encoding::Cp932 ? Cp932Safe(text) : text;
                const std::string in = Encode(source, from);
                for (Direction d : kDirections) {
                    const std::string expected = EngineTranslate(in, d, from, to);
                    for (Simd simd : AvailableSimd()) {
                        StreamTranslator t({d, from, to, false, simd}, "in", [](const std::string&) {});
                        OutputBuffer out;
                        std::size_t done = 0;
                        for (std::size_t cut : cuts) {
                            if (cut >= in.size()) break;
                            t.Feed(std::string_view(in).substr(done, cut - done), out);
                            done = cut;
                        }
                        t.Feed(std::string_view(in).substr(done), out);
                        t.Finish(out);
                        ASSERT_EQ(out.Text(), expected)
                            << "round " << round << " " << Name(from) << " to " << Name(to) << " " << Name(d) << " "
                            << Name(simd) << ": " << FirstDifference(out.Text(), expected);
                    }
                }
            }
    }
}

// A kana that a mark may join waits, at the end of a buffer that is not the last, for the
// bytes after it; a kana no mark joins, or one followed by what cannot begin its mark, does not.
TEST(ByteTranslator, LeavesAKanaThatAMarkMayJoinUnlessFinal) {
    struct Case {
        Encoding from, to;
        std::string_view in;
        std::size_t left;
    } cases[] = {
        {Encoding::Cp932, Encoding::Cp932, "a\xB6", 1},  // ｶ
        {Encoding::Cp932, Encoding::Cp932, "a\xB1", 0},  // ｱ takes no mark
        {Encoding::Cp932, Encoding::Utf8, "a\xB6", 1},
        {Encoding::Utf8, Encoding::Utf8, "aｶ", 3},
        {Encoding::Utf8, Encoding::Utf8, "aｶ\xEF", 4},
        {Encoding::Utf8, Encoding::Utf8, "aｶ\xEF\xBE", 5},
        {Encoding::Utf8, Encoding::Utf8, "aｶ\xEF\xBD", 2},  // no mark begins so
        {Encoding::Utf8, Encoding::Utf8, "aｶ\xE3\x82", 2},  // a combining mark: not after ｶ
        {Encoding::Utf8, Encoding::Utf8, "aか\xE3\x82", 5},
        {Encoding::Utf8, Encoding::Utf8, "aか", 3},
        {Encoding::Utf8, Encoding::Utf8, "aｱ", 0},
        {Encoding::Utf8, Encoding::Utf16LE, "aか\xE3\x82", 5},
        {Encoding::Utf8, Encoding::Cp932, "aｶ\xF0\x9F\x98", 6},  // the longest: kana and three bytes
        {Encoding::Utf8, Encoding::Cp932, "aｱ\xF0\x9F\x98", 3},
    };
    for (Simd simd : AvailableSimd())
        for (const Case& c : cases) {
            const ByteTranslator t(Direction::JtoA, c.from, c.to, simd);
            std::vector<std::uint8_t> out(64);
            TextPosition pos;
            const auto* p = reinterpret_cast<const std::uint8_t*>(c.in.data());
            const Step s = t.Translate(p, c.in.size(), false, out.data(), pos);
            EXPECT_EQ(s.stop, Step::Stop::kEnd) << Name(c.from) << " " << c.in.size();
            EXPECT_EQ(c.in.size() - s.consumed, c.left)
                << Name(c.from) << " to " << Name(c.to) << " " << c.in.size() << " bytes, " << Name(simd);
            EXPECT_LE(c.left, kMaxIncomplete);
        }
}

// Bytes that do not decode, right before a kana kept back for its mark, are bad bytes of
// their own, not the start of a character cut by the buffer's end: a stream whose held
// bytes were taken so lost what came after them (found by the stream fuzzer).
TEST(ByteTranslator, BadBytesBeforeAKanaKeptForItsMark) {
    struct Case {
        std::string in, out;
        std::size_t warnings;
    } cases[] = {
        {"\xEF\xBE\xF3\x82\x85か\xE3\x82\x97ﾞ", "\xEF\xBE\xF3\x82\x85ア\xE3\x82\x97ﾞ", 5},
        {"ab\xF3\x82\x85ｶﾞ", "ab\xF3\x82\x85ダ", 3},
        {"\xF3\x82\x85か\xE3\x82\x99", "\xF3\x82\x85ダ", 3},
    };
    for (const Case& c : cases)
        for (Simd simd : AvailableSimd())
            for (std::size_t chunk : {0, 1, 2, 3, 4, 5, 7}) {
                const auto r = Stream(c.in, {Direction::JtoA, Encoding::Utf8, std::nullopt, false, simd}, chunk);
                EXPECT_EQ(r.out, c.out) << Name(simd) << " chunk " << chunk << ": " << FirstDifference(r.out, c.out);
                EXPECT_EQ(r.warnings.size(), c.warnings) << Name(simd) << " chunk " << chunk;
            }
}

// Every pair but code page 932 and UTF-8 into themselves takes the one transcode loop, and
// EUC-JP through it reads as the text library reads it: marks, bad bytes and JIS X 0212
// included, in pieces of any size.
TEST(ByteTranslator, TranscodesEveryPairButTheByteLoopsAndReadsEucJpAsTheTextLibrary) {
    const struct {
        Encoding from, to;
        bool transcodes;
    } pairs[] = {
        {Encoding::EucJp, Encoding::Utf8, true},   {Encoding::EucJp, Encoding::Utf16LE, true},
        {Encoding::EucJp, Encoding::Cp932, true},  {Encoding::Utf8, Encoding::EucJp, true},
        {Encoding::Cp932, Encoding::EucJp, true},  {Encoding::EucJp, Encoding::EucJp, true},
        {Encoding::Cp932, Encoding::Utf8, true},   {Encoding::Iso2022Jp, Encoding::Iso2022Jp, true},
        {Encoding::Cp932, Encoding::Cp932, false}, {Encoding::Utf8, Encoding::Utf8, false},
    };
    for (const auto& p : pairs)
        for (Simd simd : AvailableSimd())
            for (Direction d : kDirections)
                EXPECT_EQ(ByteTranslator(d, p.from, p.to, simd).transcodes(), p.transcodes)
                    << EncodingName(p.from) << " to " << EncodingName(p.to) << " " << Name(simd);
    // ｶﾞ, a kana and a mark it does not join, 丂 of JIS X 0212, 〜, ASCII runs, bad bytes.
    const std::string in = "\x8E\xB6\x8E\xDE\xA4\xA2\x8E\xDE\x8F\xB0\xA1\xA1\xC1 abcdefghijklmnop\xFF\x8F\xA1\xA1x\n";
    for (Direction d : kDirections)
        for (std::size_t chunk : {0, 1, 2, 3, 5}) {
            const StreamResult loop = Stream(in, {d, Encoding::EucJp, Encoding::Utf8, false}, chunk);
            EXPECT_EQ(loop.out, EncodeUtf8(MapText(d, text::DecodeEucJp(in)))) << "pieces of " << chunk;
            EXPECT_EQ(loop.warnings.size(), 2u) << "pieces of " << chunk;
        }
}

}  // namespace
}  // namespace sorina::cli
