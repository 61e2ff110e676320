// The generated tables against glibc iconv's, every byte form and every character.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/text/cp932.h"
#include "engine/text/cp932_tables.h"

namespace sorina::text::internal {
namespace {

// One conversion straight through iconv, apart from the engine's own reading of it; empty
// when iconv refuses the input.
std::string IconvConvert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(16, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = out.data();
    std::size_t left = in.size(), room = out.size();
    // The second call, with no input, flushes what the converter still holds. A refusal, unread
    // input or a failed flush all count as not converting.
    const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0 &&
                    iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return {};
    // room is now the count of unused bytes, so this keeps just what was written. A NUL character
    // gives one zero byte, which stays distinct from the empty string of a refusal.
    out.resize(out.size() - room);
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (const char b : bytes) {
        // Without the unsigned cast a byte such as 82 could be sign-extended and print as
        // FFFFFF82, cut short by the four-byte buffer, which holds two digits, a space and the
        // terminator.
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(b));
        out += buf;
    }
    return out.empty() ? "nothing" : out;
}

// Low byte first, so U+3042 gives 42 30. c must be below 0x10000, as one code unit is written and
// no surrogate pair is made.
std::string Utf16le(std::uint32_t c) { return {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)}; }

// Both sets of tables are built once for the whole suite and shared by its tests, which only read
// them. The raw pointers own them between set-up and tear-down.
class Cp932Embedded : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        embedded_ = BuildCp932FromEmbedded().release();
        from_iconv_ = BuildCp932FromIconv().release();
    }
    static void TearDownTestSuite() {
        delete embedded_;
        delete from_iconv_;
    }
    static Cp932Tables* embedded_;
    static Cp932Tables* from_iconv_;
};
Cp932Tables* Cp932Embedded::embedded_ = nullptr;
Cp932Tables* Cp932Embedded::from_iconv_ = nullptr;

// Every code unit but the surrogates written by iconv one at a time, against the table.
TEST_F(Cp932Embedded, EncodesEveryCharacterAsIconv) {
    int differing = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        // A surrogate alone is not valid UTF-16, so iconv has no answer to compare with.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string bytes = IconvConvert("CP932", "UTF-16LE", Utf16le(c));
        const std::uint16_t e = embedded_->encode[c];
        // Stays empty for kUnmapped, which is also what IconvConvert returns on a refusal, so the
        // two compare equal.
        std::string want;
        if (e != Cp932Tables::kUnmapped) {
            if (e < 0x100) want = std::string(1, static_cast<char>(e));
            else want = {static_cast<char>(e >> 8), static_cast<char>(e & 0xFF)};
        }
        // Each mismatch is counted, but only the first ten are printed, so a badly wrong table
        // does not flood the log.
        if (bytes != want && ++differing <= 10)
            ADD_FAILURE() << "U+" << std::hex << c << ": iconv writes " << Hex(bytes) << ", the table " << Hex(want);
    }
    EXPECT_EQ(differing, 0);
}

// Every single byte and every lead and trail pair read by iconv, against the table.
TEST_F(Cp932Embedded, DecodesEveryByteFormAsIconv) {
    int differing = 0;
    auto check = [&](const std::string& bytes, char16_t table) {
        const std::string utf16 = IconvConvert("UTF-16LE", "CP932", bytes);
        // Two bytes are exactly one code unit, low byte first: 42 30 becomes 3042. Any other
        // length, a refusal included, is expected to be kNoChar in the table.
        const char16_t want = utf16.size() == 2 ? static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) |
                                                                        static_cast<unsigned char>(utf16[1]) << 8)
                                                : Cp932Tables::kNoChar;
        if (want != table && ++differing <= 10)
            ADD_FAILURE() << Hex(bytes) << ": iconv U+" << std::hex << static_cast<int>(want) << ", the table U+"
                          << static_cast<int>(table);
    };
    for (std::uint32_t b = 0; b < 0x100; ++b) {
        if (IsCp932Lead(static_cast<std::uint8_t>(b))) {
            // A lead byte has no character of its own, so its marker is checked directly and iconv
            // is asked only about its pairs.
            EXPECT_EQ(embedded_->single[b], Cp932Tables::kLead);
            // All 256 trails are tried, not just 40-FC, so slots outside the generated rows are
            // also shown to hold kNoChar.
            for (std::uint32_t trail = 0; trail < 0x100; ++trail)
                check({static_cast<char>(b), static_cast<char>(trail)}, embedded_->pair[b << 8 | trail]);
        } else {
            check(std::string(1, static_cast<char>(b)), embedded_->single[b]);
        }
    }
    EXPECT_EQ(differing, 0);
}

// Compares whole arrays, which also covers what the sweeps above leave out: the surrogate slots of
// encode, the changed flags and the JIS X 0212 table.
TEST_F(Cp932Embedded, EqualsTheTablesReadFromIconv) {
    EXPECT_TRUE(embedded_->single == from_iconv_->single);
    EXPECT_TRUE(embedded_->pair == from_iconv_->pair);
    EXPECT_TRUE(embedded_->encode == from_iconv_->encode);
    EXPECT_TRUE(embedded_->changed == from_iconv_->changed);
    EXPECT_TRUE(BuildJis0212FromEmbedded()->chars == BuildJis0212FromIconv()->chars);
}

}  // namespace
}  // namespace sorina::text::internal
