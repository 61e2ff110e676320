#include <errno.h>
#include <iconv.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/text/cp932.h"
#include "engine/text/cp932_tables.h"

// The code page 932 tables as glibc iconv has them: what the native builds read at first use,
// and what the generator writes out for the builds without glibc.

namespace sorina::text {

namespace internal {

namespace {

// Converts one short piece with an open iconv descriptor; false when it does not convert whole.
bool Convert(iconv_t cd, const char* in, std::size_t in_len, char* out, std::size_t& out_len) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    std::size_t left = in_len;
    std::size_t room = out_len;
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0) return false;
    if (iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1)) return false;
    out_len = out_len - room;
    return true;
}

struct Iconv {
    explicit Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::system_error(errno, std::generic_category(),
                                    std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd); }
    iconv_t cd;
};

}  // namespace

std::unique_ptr<Cp932Tables> BuildCp932FromIconv() {
    auto t = std::make_unique<Cp932Tables>();
    Iconv decode("UTF-16LE", "CP932");

    auto decode_bytes = [&](const char* bytes, std::size_t n) -> char16_t {
        char out[8];
        std::size_t out_len = sizeof out;
        if (!Convert(decode.cd, bytes, n, out, out_len) || out_len != 2) return Cp932Tables::kNoChar;
        return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
    };

    t->single.fill(Cp932Tables::kNoChar);
    for (int b = 0; b < 0x100; ++b) {
        if (IsCp932Lead(static_cast<std::uint8_t>(b))) {
            t->single[b] = Cp932Tables::kLead;
            continue;
        }
        const char byte = static_cast<char>(b);
        t->single[b] = decode_bytes(&byte, 1);
    }
    t->pair.fill(Cp932Tables::kNoChar);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (t->single[lead] != Cp932Tables::kLead) continue;
        // A lead byte's whole row in one conversion, when each of its pairs is one code unit;
        // a pair at a time only for the rows with gaps. Thirty thousand calls of one pair
        // each were most of the start of a run on a short text.
        char row[0xFC - 0x40 + 1][2];
        int pairs = 0;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            row[pairs][0] = static_cast<char>(lead);
            row[pairs][1] = static_cast<char>(trail);
            ++pairs;
        }
        char16_t units[sizeof row / 2 + 8];
        std::size_t units_len = sizeof units;
        if (Convert(decode.cd, row[0], static_cast<std::size_t>(pairs) * 2, reinterpret_cast<char*>(units),
                    units_len) &&
            units_len == static_cast<std::size_t>(pairs) * 2) {
            for (int k = 0; k < pairs; ++k) {
                const auto* b = reinterpret_cast<const unsigned char*>(&units[k]);
                t->pair[lead << 8 | static_cast<unsigned char>(row[k][1])] = static_cast<char16_t>(b[0] | b[1] << 8);
            }
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            t->pair[lead << 8 | trail] = decode_bytes(bytes, 2);
        }
    }

    // Every code unit but the surrogates in one conversion, each followed by LF, which code
    // page 932 writes as itself and never inside a pair; what it cannot carry is dropped,
    // leaving an empty line. Sixty thousand calls of one character each cost far more.
    t->encode.fill(Cp932Tables::kUnmapped);
    t->encode[u'\n'] = '\n';
    std::string units;
    units.reserve(0x10000 * 4);
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == u'\n') continue;
        units += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), '\n', '\0'};
    }
    Iconv encode_all("CP932//IGNORE", "UTF-16LE");
    std::string bytes(units.size(), '\0');
    char* src = units.data();
    char* dst = bytes.data();
    std::size_t left = units.size(), room = bytes.size();
    // With //IGNORE, glibc reports dropped characters as an error and may stop at the end of
    // one of its internal pieces: go on while it gets further.
    while (left != 0) {
        const std::size_t before = left;
        if (iconv(encode_all.cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ || left == before) throw std::runtime_error("iconv cannot build the code page 932 table");
    }
    bytes.resize(bytes.size() - room);
    std::size_t at = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == u'\n') continue;
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) throw std::runtime_error("iconv cannot build the code page 932 table");
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        if (end - at == 1)
            t->encode[c] = b[0];
        else if (end - at == 2)
            t->encode[c] = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        at = end + 1;
    }
    MarkChanged(*t);
    return t;
}

std::unique_ptr<Jis0212Table> BuildJis0212FromIconv() {
    auto t = std::make_unique<Jis0212Table>();
    t->chars.fill(Cp932Tables::kNoChar);
    // JIS first; the cells it leaves empty as EUC-JP-MS fills them (the IBM extensions of
    // rows 83-84), its private-use characters aside.
    Iconv jis("UTF-16LE", "EUC-JP"), ms("UTF-16LE", "EUC-JP-MS");
    for (unsigned row = 0x21; row <= 0x7E; ++row)
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            const char bytes[3] = {'\x8F', static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
            for (const Iconv* cd : {&jis, &ms}) {
                char out[8];
                std::size_t out_len = sizeof out;
                if (!Convert(cd->cd, bytes, 3, out, out_len) || out_len != 2) continue;
                const auto c =
                    static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
                if (c >= 0xE000 && c <= 0xF8FF) continue;
                t->chars[Jis0212Table::Index(static_cast<std::uint16_t>(row << 8 | cell))] = c;
                break;
            }
        }
    return t;
}

}  // namespace internal

}  // namespace sorina::text
