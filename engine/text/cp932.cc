#include "engine/text/cp932.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/text/cp932_tables.h"
#include "engine/text/jis.h"
#include "engine/text/utf.h"

namespace sorina::text {

namespace internal {

// Builds without glibc iconv (the browser's) read the tables generated from it instead.
const Cp932Tables& Cp932() {
#ifdef SORINA_CP932_EMBEDDED
    static const std::unique_ptr<Cp932Tables> tables = BuildCp932FromEmbedded();
#else
    static const std::unique_ptr<Cp932Tables> tables = BuildCp932FromIconv();
#endif
    return *tables;
}

const Jis0212Table& Jis0212() {
#ifdef SORINA_CP932_EMBEDDED
    static const std::unique_ptr<Jis0212Table> table = BuildJis0212FromEmbedded();
#else
    static const std::unique_ptr<Jis0212Table> table = BuildJis0212FromIconv();
#endif
    return *table;
}

const Jis0208Table& Jis0208() {
    static const std::unique_ptr<Jis0208Table> table = [] {
        // Where JIS and Windows differ; every other cell reads as code page 932 reads it.
        constexpr std::pair<std::uint16_t, char16_t> kJisOwn[] = {
            {0x2141, u'\u301C'}, {0x2142, u'\u2016'}, {0x215D, u'\u2212'},
            {0x2171, u'\u00A2'}, {0x2172, u'\u00A3'}, {0x224C, u'\u00AC'},
        };
        const Cp932Tables& cp = Cp932();
        auto t = std::make_unique<Jis0208Table>();
        t->chars.fill(Cp932Tables::kNoChar);
        for (unsigned row = 0x21; row <= 0x7E; ++row)
            for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
                const auto jis = static_cast<std::uint16_t>(row << 8 | cell);
                t->chars[jis] = cp.pair[JisToSjis(jis)];
            }
        for (const auto& [jis, c] : kJisOwn) t->chars[jis] = c;
        return t;
    }();
    return *table;
}

}  // namespace internal

using internal::Cp932Tables;

static_assert(Cp932Decoder::kNoChar == Cp932Tables::kNoChar && Cp932Decoder::kLead == Cp932Tables::kLead);
static_assert(Cp932Encoder::kUnmapped == Cp932Tables::kUnmapped);

Cp932Decoder::Cp932Decoder() : single_(internal::Cp932().single.data()), pair_(internal::Cp932().pair.data()) {}

Cp932Encoder::Cp932Encoder() : encode_(internal::Cp932().encode.data()), changed_(internal::Cp932().changed.data()) {}

char32_t Cp932Encoder::ReadBack(char32_t c) const {
    if (c > 0xFFFF || encode_[c] == kUnmapped) return c;
    const Cp932Tables& t = internal::Cp932();
    const std::uint16_t form = encode_[c];
    return form >= 0x100 ? t.pair[form] : t.single[form];
}

std::optional<char16_t> Cp932Pair(std::uint8_t lead, std::uint8_t trail) {
    const char16_t c = internal::Cp932().pair[lead << 8 | trail];
    if (c == Cp932Tables::kNoChar) return std::nullopt;
    return c;
}

std::optional<std::uint16_t> Cp932Encode(char16_t c) {
    const std::uint16_t e = internal::Cp932().encode[c];
    if (e == Cp932Tables::kUnmapped) return std::nullopt;
    return e;
}

bool Cp932RoundTrips(char16_t c) { return !internal::Cp932().changed[c]; }

std::u16string DecodeCp932(std::string_view bytes) {
    std::u16string out;
    Cp932Decoder decoder;
    DecodeInto(decoder, bytes, true, out);
    return out;
}

std::optional<std::size_t> FirstUnencodableCp932(std::u16string_view text) {
    const Cp932Tables& t = internal::Cp932();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (t.encode[text[i]] == Cp932Tables::kUnmapped) return i;
    return std::nullopt;
}

std::optional<std::size_t> FirstCp932Loss(std::u16string_view text) {
    const Cp932Tables& t = internal::Cp932();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (t.encode[text[i]] == Cp932Tables::kUnmapped || t.changed[text[i]]) return i;
    return std::nullopt;
}

namespace {

using FastFormTable = std::array<std::uint32_t, 0x10000>;

// Each code unit's code page 932 bytes in the order they are written (the first byte in the
// low 8 bits) and their count from bit 16 up; 0 for what takes the careful path: characters
// code page 932 cannot carry, CR, which may start a CR LF, and with references for them, the
// characters whose bytes read back as another. The fast loop tests for 0 alone either way.
std::unique_ptr<FastFormTable> BuildFastForms(bool refs_for_changed) {
    auto f = std::make_unique<FastFormTable>();
    const Cp932Tables& t = internal::Cp932();
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const std::uint16_t e = t.encode[c];
        if (e == Cp932Tables::kUnmapped || c == u'\r' || (refs_for_changed && t.changed[c]))
            (*f)[c] = 0;
        else if (e < 0x100)
            (*f)[c] = 1u << 16 | e;
        else
            (*f)[c] = 2u << 16 | (e & 0xFF) << 8 | e >> 8;
    }
    return f;
}

const FastFormTable& FastForms(Cp932Changed changed) {
    if (changed == Cp932Changed::kCharRef) {
        static const std::unique_ptr<FastFormTable> refs = BuildFastForms(true);
        return *refs;
    }
    static const std::unique_ptr<FastFormTable> bytes = BuildFastForms(false);
    return *bytes;
}

}  // namespace

// The one encoding loop: code page 932 bytes, numeric character references for what it
// cannot carry (and for what reads back as another, when asked), and every CR LF written as
// line_break.
void AppendCp932(std::u16string_view text, std::string& out, std::string_view line_break, Cp932Changed changed) {
    const std::uint32_t* forms = FastForms(changed).data();
    const bool plain_breaks = line_break == "\r\n";
    // Room for two bytes a character, and for the longest careful form beyond that.
    const std::size_t slack = 16 + line_break.size();
    const std::size_t n = text.size();
    std::size_t used = out.size();
    // A CR LF has four bytes of that room; a longer line break needs the rest, and counting
    // them up front spares a reallocation of a long text.
    const std::size_t breaks_extra =
        line_break.size() > 4
            ? (line_break.size() - 4) * static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\r'))
            : 0;
    out.resize(used + n * 2 + breaks_extra + slack);
    char* o = out.data() + used;
    const char16_t* in = text.data();
    for (std::size_t i = 0; i < n;) {
        // Two bytes are stored even for a one-byte form; the room is there and the next
        // character overwrites the second. Four at a time while all four are plain.
        auto put = [&o](std::uint32_t v) {
            const auto bytes = static_cast<std::uint16_t>(v);
            std::memcpy(o, &bytes, 2);
            o += v >> 16;
        };
        for (; i + 4 <= n; i += 4) {
            const std::uint32_t v0 = forms[in[i]], v1 = forms[in[i + 1]], v2 = forms[in[i + 2]], v3 = forms[in[i + 3]];
            if ((v0 == 0) | (v1 == 0) | (v2 == 0) | (v3 == 0)) break;
            put(v0), put(v1), put(v2), put(v3);
        }
        for (std::uint32_t v; i < n && (v = forms[in[i]]) != 0; ++i) put(v);
        if (i == n) break;
        if (in[i] == u'\r') {
            if (!plain_breaks && i + 1 < n && in[i + 1] == u'\n') {
                std::memcpy(o, line_break.data(), line_break.size());
                o += line_break.size();
                i += 2;
            } else {
                *o++ = '\r';
                ++i;
            }
        } else {
            const auto [cp, units] = CodePointAt(text, i);
            o += std::snprintf(o, slack, "&#x%X;", static_cast<unsigned>(cp));
            i += units;
        }
        used = static_cast<std::size_t>(o - out.data());
        if (out.size() - used < (n - i) * 2 + slack) {  // only after character references
            out.resize(used + (n - i) * 2 + breaks_extra + slack + out.size() / 8);
            o = out.data() + used;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

std::string EncodeCp932WithCharRefs(std::u16string_view text, Cp932Changed changed) {
    std::string out;
    AppendCp932(text, out, "\r\n", changed);
    return out;
}

}  // namespace sorina::text
