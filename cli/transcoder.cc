#include "cli/transcoder.h"

#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/text/cp932.h"
#include "engine/text/eucjp.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"

namespace sorina::cli {
namespace {

using text::Decoded;
using text::DecodeStatus;
using IsoMode = text::Iso2022JpDecoder::Mode;

// The character set a codec stands in: ISO-2022-JP's, none for the others.
struct NoMode {
    bool operator==(const NoMode&) const = default;
};
template <typename Codec>
NoMode ModeOf(const Codec&) {
    return {};
}
inline IsoMode ModeOf(const text::Iso2022JpDecoder& d) { return d.mode(); }
inline IsoMode ModeOf(const text::Iso2022JpEncoder& e) { return e.mode(); }
template <typename Codec>
void SetMode(Codec&, NoMode) {}
inline void SetMode(text::Iso2022JpDecoder& d, IsoMode m) { d.set_mode(m); }
inline void SetMode(text::Iso2022JpEncoder& e, IsoMode m) { e.set_mode(m); }

template <typename Codec>
constexpr bool kKeepsState = !std::is_same_v<decltype(ModeOf(std::declval<const Codec&>())), NoMode>;

// Only an output that can refuse a character needs to know where it stands.
template <typename Encoder>
constexpr bool kTracksPosition = Encoder::kCanRefuse;

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Copies the eight bytes at in[i] when all are ASCII (and, when the position is kept, none
// ends a line), and moves on past them.
template <bool kTrack>
inline bool CopyEightAscii(const std::uint8_t* in, std::size_t n, std::size_t& i, std::uint8_t*& o,
                           TextPosition& pos) {
    if (n - i < 8) return false;
    std::uint64_t w;
    std::memcpy(&w, in + i, 8);
    if constexpr (kTrack) {
        const std::uint64_t lf = w ^ (kOnes * '\n');
        if (((w | ((lf - kOnes) & ~lf)) & kHighBits) != 0) return false;
        pos.column += 8;
    } else {
        if ((w & kHighBits) != 0) return false;
    }
    std::memcpy(o, &w, 8);
    o += 8;
    i += 8;
    return true;
}

// The one loop. decoder and encoder are the codecs' states, updated as far as the step got
// where they keep any.
template <typename Decoder, typename Encoder>
Step Transcode(Decoder& decoder, Encoder& encoder, const char16_t* map, const std::uint8_t* in, std::size_t n,
               bool final, std::uint8_t* o, TextPosition& position, RoundTripLosses* losses, bool stop_at_losses) {
    constexpr bool kTrack = kTracksPosition<Encoder>;
    // Worked on in copies, which the output's stores cannot touch, so that they stay in
    // registers.
    Decoder dec = decoder;
    Encoder enc = encoder;
    TextPosition pos = position;
    auto done = [&](Step step) {
        if constexpr (kTrack) position = pos;
        if constexpr (kKeepsState<Decoder>) decoder = dec;
        if constexpr (kKeepsState<Encoder>) encoder = enc;
        return step;
    };
    std::size_t i = 0;
    // The last character written: where its input and output begin, what it was, and the
    // sets both sides stood in before it.
    std::size_t last_i = 0;
    std::uint8_t* last_o = o;
    char32_t last = 0;
    auto last_dec = ModeOf(dec);
    auto last_enc = ModeOf(enc);
    int changes = 0;  // set changes read since it
    // Back to before the last character, which is written again or not at all.
    auto back_to_last = [&] {
        SetMode(dec, last_dec);
        SetMode(enc, last_enc);
        if constexpr (kTrack) --pos.column;
    };
    while (i < n) {
        if constexpr (Decoder::kAsciiIsItself && Encoder::kAsciiIsItself) {
            if (CopyEightAscii<kTrack>(in, n, i, o, pos)) {
                last = 0;  // no kana for a mark to join
                continue;
            }
        }
        if constexpr (kKeepsState<Decoder>) {
            // One escape sequence may stand between a kana and its mark (ｶ ESC ( I ﾞ); a
            // second is taken for no mark, so that at most kMaxIncomplete bytes wait.
            if (changes == 1 && in[i] == 0x1B) last = 0;
        }
        const Decoded d = dec.Next(in + i, n - i, final);
        if (d.status != DecodeStatus::kChar) [[unlikely]] {
            if (d.status == DecodeStatus::kIncomplete) break;
            if (d.status == DecodeStatus::kBad) return done(Step::BadBytes(i, o, d.length));
            i += d.length;  // a set change
            ++changes;
            continue;
        }
        if (d.cp < 0x10000 && IsVoicingMark(static_cast<char16_t>(d.cp)) && last != 0 && last < 0x10000)
            [[unlikely]] {
            const auto kana = static_cast<char16_t>(last), mark = static_cast<char16_t>(d.cp);
            // Writes c over the last character's output, in the set that stood before it.
            auto rewrite_last = [&](char32_t c) {
                SetMode(enc, last_enc);
                std::uint8_t* next = enc.Put(c, last_o);
                if (next == nullptr) {
                    back_to_last();
                    return false;
                }
                o = next;
                return true;
            };
            if (const std::optional<char16_t> voiced = VoicedKana(kana, mark)) {
                const char32_t cp = map[*voiced];
                if (!rewrite_last(cp)) return done(Step::Unencodable(last_i, last_o, cp));
                i += d.length;
                last = 0;  // a second mark joins nothing
                if constexpr (kTrack) ++pos.column;
                continue;
            }
            // The kana goes back to its own form; the mark follows it below.
            if (KeepsPairAsWritten(kana, mark) && !rewrite_last(last))
                return done(Step::Unencodable(last_i, last_o, last));
        }
        const char32_t cp = d.cp < 0x10000 ? map[d.cp] : d.cp;
        if constexpr (requires { enc.ReadsBackAsAnother(cp); }) {
            if (losses != nullptr && enc.ReadsBackAsAnother(cp)) [[unlikely]] {
                if (stop_at_losses) return done(Step::Unencodable(i, o, cp));
                losses->Note(cp, pos);
            }
        }
        const auto enc_before = ModeOf(enc);
        std::uint8_t* next = enc.Put(cp, o);
        if (next == nullptr) return done(Step::Unencodable(i, o, cp));
        last_i = i;
        last_o = o;
        last = d.cp;
        last_dec = ModeOf(dec);
        last_enc = enc_before;
        changes = 0;
        o = next;
        i += d.length;
        if constexpr (kTrack) {
            if (cp == '\n') {
                ++pos.line;
                pos.column = 0;
            } else {
                ++pos.column;
            }
        }
    }
    if (!final && last != 0 && last < 0x10000 && TakesVoicingMark(static_cast<char16_t>(last))) {
        back_to_last();
        return done(Step::End(last_i, last_o));
    }
    return done(Step::End(i, o));
}

template <typename Decoder, typename Encoder>
class CodecPair final : public Transcoder {
public:
    explicit CodecPair(Direction direction) : map_(MappingTable(direction).data()) {}

    Step Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out, TextPosition& pos) override {
        // Codecs without state are not written to, so pieces on several threads share
        // nothing they write.
        return Transcode(decoder_, encoder_, map_, in, n, final, out, pos, losses_, stop_at_losses_);
    }
    std::uint8_t* WriteChar(char32_t c, std::uint8_t* out) override {
        std::uint8_t* end = encoder_.Put(c, out);
        return end != nullptr ? end : out;
    }
    std::uint8_t* WriteEnd(std::uint8_t* out) override { return encoder_.Finish(out); }
    bool AtRest() const override {
        if constexpr (kKeepsState<Decoder>)
            if (ModeOf(decoder_) != IsoMode::Ascii) return false;
        if constexpr (kKeepsState<Encoder>)
            if (ModeOf(encoder_) != IsoMode::Ascii) return false;
        return true;
    }

private:
    const char16_t* map_;
    Decoder decoder_;
    Encoder encoder_;
};

template <typename Decoder>
std::unique_ptr<Transcoder> To(Direction direction, Encoding to) {
    switch (to) {
        case Encoding::Cp932: return std::make_unique<CodecPair<Decoder, text::Cp932Encoder>>(direction);
        case Encoding::EucJp: return std::make_unique<CodecPair<Decoder, text::EucJpEncoder>>(direction);
        case Encoding::Utf8: return std::make_unique<CodecPair<Decoder, text::Utf8Encoder>>(direction);
        case Encoding::Utf16LE: return std::make_unique<CodecPair<Decoder, text::Utf16Encoder<false>>>(direction);
        case Encoding::Utf16BE: return std::make_unique<CodecPair<Decoder, text::Utf16Encoder<true>>>(direction);
        case Encoding::Iso2022Jp: return std::make_unique<CodecPair<Decoder, text::Iso2022JpEncoder>>(direction);
    }
    return nullptr;
}

}  // namespace

bool Cp932KeepsChar(char32_t c) {
    static const text::Cp932Encoder encoder;
    return !encoder.ReadsBackAsAnother(c);
}

char32_t Cp932ReadBack(char32_t c) {
    static const text::Cp932Encoder encoder;
    return encoder.ReadBack(c);
}

std::unique_ptr<Transcoder> MakeTranscoder(Direction direction, Encoding from, Encoding to) {
    switch (from) {
        case Encoding::Cp932: return To<text::Cp932Decoder>(direction, to);
        case Encoding::EucJp: return To<text::EucJpDecoder>(direction, to);
        case Encoding::Utf8: return To<text::Utf8Decoder>(direction, to);
        case Encoding::Utf16LE: return To<text::Utf16Decoder<false>>(direction, to);
        case Encoding::Utf16BE: return To<text::Utf16Decoder<true>>(direction, to);
        case Encoding::Iso2022Jp: return To<text::Iso2022JpDecoder>(direction, to);
    }
    return nullptr;
}

}  // namespace sorina::cli
