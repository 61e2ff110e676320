#include "cli/translator.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cli/cp932_bytes.h"
#include "cli/lanes/lanes.h"
#include "cli/scalar_loops.h"
#include "cli/transcoder.h"
#include "engine/text/cp932.h"
#include "engine/text/eucjp.h"
#include "engine/text/utf.h"

namespace sorina::cli {
namespace {

// How much the scalar loop takes on when a block does not fit, before blocks are tried again.
constexpr std::size_t kScalarStretch = 256;

// The lane as far as its blocks go, then a stretch of the scalar loop, and again.
template <typename Lane, typename Scalar>
Step WithFastLane(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, Lane&& lane, Scalar&& scalar) {
    std::size_t i = 0;
    while (true) {
        const std::size_t fast = lane(in + i, n - i, o);
        i += fast;
        o += fast;
        const std::size_t end = std::min(n, i + kScalarStretch);
        const Step step = scalar(in + i, end - i, end == n && final, o);
        i += step.consumed;
        o = step.out;
        if (step.stop != Step::Stop::kEnd || end == n) {
            Step whole = step;
            whole.consumed = i;
            return whole;
        }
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
        default: return ByteLoop(kDirection, e);
    }
}

// Null for the pairs that take the transcode loop.
LoopFunction Choose(Direction direction, Encoding from, Encoding to, Simd simd) {
    if (from == to && (from == Encoding::Cp932 || from == Encoding::Utf8))
        return direction == Direction::JtoA ? SameEncoding<Direction::JtoA>(from, simd)
                                            : SameEncoding<Direction::AtoJ>(from, simd);
    return nullptr;
}

}  // namespace

ByteTranslator::ByteTranslator(Direction direction, Encoding from, Encoding to, Simd simd)
    : from_(from), to_(to), function_(Choose(direction, from, to, std::min(simd, BestSimd()))) {
    // The codecs build their tables now rather than in the middle of the first buffer.
    if (function_ == nullptr) transcoder_ = MakeTranscoder(direction, from, to);
    if (from == Encoding::Cp932 && to == Encoding::Cp932) Cp932BytesFor(direction);
}

ByteTranslator::~ByteTranslator() = default;

void ByteTranslator::WatchCp932Losses(RoundTripLosses* losses, bool stop) {
    if (transcoder_) transcoder_->WatchCp932Losses(losses, stop);
}

Step ByteTranslator::Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out,
                               TextPosition& pos) const {
    if (transcoder_) return transcoder_->Translate(in, n, final, out, pos);
    return function_(in, n, final, out, pos);
}

std::size_t ByteTranslator::OutputRoom(std::size_t n) const {
    return n * (to_ == Encoding::Iso2022Jp ? kMaxIso2022JpOutputPerInputByte : kMaxOutputPerInputByte) + kOutputSlack;
}

std::uint8_t* ByteTranslator::WriteEnd(std::uint8_t* out) const {
    return transcoder_ ? transcoder_->WriteEnd(out) : out;
}

bool ByteTranslator::AtRest() const { return !transcoder_ || transcoder_->AtRest(); }

bool ByteTranslator::KeepsUndecodable(const std::uint8_t* bad, std::size_t n) const {
    if (from_ != to_) return false;
    switch (from_) {
        // Its bytes mean what the escape sequences before them chose, which the output,
        // written afresh, need not have chosen.
        case Encoding::Iso2022Jp: return false;
        // A lead byte alone could pair with the translated character after it.
        case Encoding::Cp932: return n != 1 || !text::IsCp932Lead(bad[0]);
        case Encoding::EucJp:
            return n != 1 || !(bad[0] == 0x8E || bad[0] == 0x8F || (bad[0] >= 0xA1 && bad[0] <= 0xFE));
        default: return true;
    }
}

std::uint8_t* ByteTranslator::WriteUndecodable(const std::uint8_t* bad, std::size_t n, std::uint8_t* out) const {
    if (KeepsUndecodable(bad, n)) {
        std::memcpy(out, bad, n);
        return out + n;
    }
    switch (to_) {
        case Encoding::Cp932: *out++ = '?'; return out;
        case Encoding::Utf8: return text::EncodeUtf8Char(text::kReplacement, out);
        case Encoding::Utf16LE: return text::EncodeUtf16Char<false>(text::kReplacement, out);
        case Encoding::Utf16BE: return text::EncodeUtf16Char<true>(text::kReplacement, out);
        // Neither has U+FFFD; ISO-2022-JP may need to go back to ASCII for the "?".
        case Encoding::EucJp:
        case Encoding::Iso2022Jp: return transcoder_->WriteChar('?', out);
    }
    return out;
}

std::uint8_t* ByteTranslator::WriteByteOrderMark(std::uint8_t* out) const {
    switch (to_) {
        case Encoding::Cp932: return out;
        case Encoding::Utf8: return text::EncodeUtf8Char(0xFEFF, out);
        case Encoding::Utf16LE: return text::EncodeUtf16Char<false>(0xFEFF, out);
        case Encoding::Utf16BE: return text::EncodeUtf16Char<true>(0xFEFF, out);
        case Encoding::EucJp:
        case Encoding::Iso2022Jp: break;
    }
    return out;
}

}  // namespace sorina::cli
