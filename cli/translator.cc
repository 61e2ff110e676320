#include "cli/translator.h"

#include <algorithm>
#include <cstring>

#include "engine/textfile.h"
#include "cli/cp932_bytes.h"
#include "cli/lanes/lanes.h"
#include "cli/scalar_loops.h"

namespace sorina::cli {
namespace {

// How much the scalar loop takes on when a block does not fit, before blocks are tried again.
constexpr std::size_t kCarefulStretch = 256;

template <typename Lane, typename Careful>
Step WithFastLane(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, Lane&& lane,
                  Careful&& careful) {
    std::size_t i = 0;
    while (true) {
        const std::size_t fast = lane(in + i, n - i, o);
        i += fast;
        o += fast;
        const std::size_t end = std::min(n, i + kCarefulStretch);
        const Step step = careful(in + i, end - i, end == n && final, o);
        i += step.consumed;
        o = step.out;
        if (step.stop != Step::Stop::kEnd || end == n) return {i, o, step.stop, step.detail};
    }
}

template <Direction kDirection, lanes::Cp932Lane kLane>
Step Cp932WithLane(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition&) {
    const Cp932ByteTables& t = Cp932BytesFor(kDirection);
    return WithFastLane(
        in, n, final, o, [&](const std::uint8_t* p, std::size_t k, std::uint8_t* out) { return kLane(p, k, out, t); },
        [&](const std::uint8_t* p, std::size_t k, bool f, std::uint8_t* out) {
            return TranslateCp932Bytes(p, k, f, out, t);
        });
}

template <Direction kDirection, lanes::Utf8Lane kLane>
Step Utf8WithLane(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, TextPosition&) {
    const char16_t* map = MappingTable(kDirection).data();
    const std::uint32_t* forms = lanes::Utf8KanaForms(kDirection);
    return WithFastLane(
        in, n, final, o,
        [&](const std::uint8_t* p, std::size_t k, std::uint8_t* out) { return kLane(p, k, out, forms); },
        [&](const std::uint8_t* p, std::size_t k, bool f, std::uint8_t* out) {
            return TranslateUtf8Bytes(p, k, f, out, map);
        });
}

// Input and output in one encoding of code page 932 or UTF-8, on the widest lane asked for.
template <Direction kDirection>
LoopFunction SameEncoding(Encoding e, Simd simd) {
    const bool cp932 = e == Encoding::Cp932;
    switch (simd) {
#if defined(SORINA_CLI_X86_LANES)
        case Simd::kAvx2:
            return cp932 ? &Cp932WithLane<kDirection, &lanes::avx2::Cp932>
                         : &Utf8WithLane<kDirection, &lanes::avx2::Utf8>;
        case Simd::kSse2:
            return cp932 ? &Cp932WithLane<kDirection, &lanes::sse2::Cp932>
                         : &Utf8WithLane<kDirection, &lanes::sse2::Utf8>;
#endif
        default: return ScalarLoop(kDirection, e, e);
    }
}

LoopFunction Choose(Direction direction, Encoding from, Encoding to, Simd simd) {
    if (from == to && (from == Encoding::Cp932 || from == Encoding::Utf8))
        return direction == Direction::JtoA ? SameEncoding<Direction::JtoA>(from, simd)
                                            : SameEncoding<Direction::AtoJ>(from, simd);
    return ScalarLoop(direction, from, to);
}

}  // namespace

std::string_view EncodingName(Encoding e) {
    switch (e) {
        case Encoding::Cp932: return "code page 932";
        case Encoding::Utf8: return "UTF-8";
        case Encoding::Utf16LE: return "UTF-16LE";
        case Encoding::Utf16BE: return "UTF-16BE";
    }
    return "?";
}

Simd BestSimd() {
#if defined(SORINA_CLI_X86_LANES)
    static const Simd best = __builtin_cpu_supports("avx2") ? Simd::kAvx2 : Simd::kSse2;
    return best;
#else
    return Simd::kNone;
#endif
}

ByteTranslator::ByteTranslator(Direction direction, Encoding from, Encoding to, Simd simd)
    : from_(from), to_(to), function_(Choose(direction, from, to, std::min(simd, BestSimd()))) {
    // Build the tables now rather than in the middle of the first buffer.
    if (from == Encoding::Cp932 || to == Encoding::Cp932) Cp932();
    if (from == Encoding::Cp932 && to == Encoding::Cp932) Cp932BytesFor(direction);
}

Step ByteTranslator::Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out,
                               TextPosition& pos) const {
    return function_(in, n, final, out, pos);
}

bool ByteTranslator::KeepsUndecodable(const std::uint8_t* bad, std::size_t n) const {
    if (from_ != to_) return false;
    return from_ != Encoding::Cp932 || n != 1 || Cp932().single[bad[0]] != Cp932Tables::kLead;
}

std::uint8_t* ByteTranslator::WriteUndecodable(const std::uint8_t* bad, std::size_t n, std::uint8_t* out) const {
    if (KeepsUndecodable(bad, n)) {
        std::memcpy(out, bad, n);
        return out + n;
    }
    switch (to_) {
        case Encoding::Cp932: *out++ = '?'; return out;
        case Encoding::Utf8: return Utf8Encoder::Encode(kReplacement, out);
        case Encoding::Utf16LE: return Utf16Encoder<false>::Encode(kReplacement, out);
        case Encoding::Utf16BE: return Utf16Encoder<true>::Encode(kReplacement, out);
    }
    return out;
}

std::uint8_t* ByteTranslator::WriteByteOrderMark(std::uint8_t* out) const {
    switch (to_) {
        case Encoding::Cp932: return out;
        case Encoding::Utf8: return Utf8Encoder::Encode(0xFEFF, out);
        case Encoding::Utf16LE: return Utf16Encoder<false>::Encode(0xFEFF, out);
        case Encoding::Utf16BE: return Utf16Encoder<true>::Encode(0xFEFF, out);
    }
    return out;
}

bool IsValidUtf8Prefix(std::string_view bytes, bool final) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        const Decoded d = DecodeUtf8At(p + i, n - i, final);
        if (d.len < 0) return false;
        if (d.len == 0) return true;
        i += static_cast<std::size_t>(d.len);
    }
    return true;
}

}  // namespace sorina::cli
