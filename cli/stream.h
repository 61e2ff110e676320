// One input's translation as a stream: encoding detection, byte-order marks, sequences split
// across buffers, and the errors and warnings of bad input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/errors.h"
#include "cli/position_map.h"
#include "cli/transcoder.h"
#include "cli/translator.h"
#include "engine/kana.h"
#include "engine/text/encoding.h"

namespace sorina::cli {

// Bytes written but not yet handed on; grows without zero-filling. Pieces translated apart
// into one reservation leave gaps between their outputs, which are never handed on: no
// piece's output has to be moved up against the last one's.
class OutputBuffer {
public:
    // Room for at least n more bytes, at the end of what is there.
    std::uint8_t* Reserve(std::size_t n);
    void CommitTo(std::uint8_t* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    // Ends what is there at end and goes on at resume, further into the room Reserve gave;
    // the bytes between are left out.
    void SkipTo(std::uint8_t* end, std::uint8_t* resume);
    // What is handed on, in order.
    std::vector<std::string_view> Spans() const;
    std::string Text() const;
    void Clear() {
        size_ = 0;
        gaps_.clear();
    }

private:
    struct Gap {
        std::size_t begin, end;
    };
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::vector<Gap> gaps_;  // in order, within [0, size_)
};

struct StreamOptions {
    Direction direction = Direction::JtoA;
    std::optional<Encoding> from;  // empty: detect
    std::optional<Encoding> to;    // empty: the input's
    bool strict = false;
    Simd simd = BestSimd();
    // Input and output in one of code page 932 and UTF-8: a buffer of at least twice
    // piece_bytes is cut into pieces of about that size, translated on this many threads.
    int threads = 1;
    std::size_t piece_bytes = 1 << 18;
};

class PieceThreads;

class StreamTranslator {
public:
    // Detection looks at this much input from its first byte that is not ASCII.
    static constexpr std::size_t kDetectionWindow = text::StreamDetector::kWindow;
    // Warnings about bad bytes shown per input; the rest are counted at the end.
    static constexpr int kMaxWarnings = 10;

    using WarningSink = std::function<void(const std::string&)>;

    // name is how messages call the input.
    StreamTranslator(const StreamOptions& options, std::string name, WarningSink warn);
    ~StreamTranslator();
    StreamTranslator(const StreamTranslator&) = delete;
    StreamTranslator& operator=(const StreamTranslator&) = delete;

    // Appends the translation of the next bytes of the input to out. Throws CliError.
    void Feed(std::string_view bytes, OutputBuffer& out);
    // The input has ended with last: translates it and what is held back. Throws CliError.
    // The same as feeding last first, but that the detection window need not be held.
    void Finish(OutputBuffer& out, std::string_view last = {});

    // The caller can feed the input again from an earlier offset (a file): a detection window
    // is then not held. Its UTF-8 count is taken as its bytes go by, and once it is judged
    // TakeRewind tells where the caller feeds again from, the bytes fed since then dropped;
    // with whole, the window is to be held after all (the rest of the rule reads it whole),
    // and is best fed in one piece.
    void AllowRewind() { rewindable_ = true; }
    struct Rewind {
        std::uint64_t offset;  // bytes from the input's first
        bool whole;
    };
    std::optional<Rewind> TakeRewind() { return std::exchange(rewind_, std::nullopt); }

    // Hands out to drain after every step bytes of input translated, for the caller to
    // write what it holds and clear it: a long stretch fed at once (or the detection
    // window) then goes out through one buffer of about that size, used again and again.
    using Drain = std::function<void(OutputBuffer&)>;
    void SetDrain(std::size_t step, Drain drain) {
        drain_step_ = std::max<std::size_t>(step, 1);
        drain_ = std::move(drain);
    }

    // Takes the input's encoding as known from here on, as --from would give it; for a pass
    // that has judged it before any byte that is not ASCII was fed (guessed: from its first
    // bytes only, as a long input is judged).
    void SetFrom(Encoding from, bool guessed = false);
    // The bytes fed are the input as such a pass changed it: messages tell positions
    // through map instead. map must outlive the translator's use.
    void SetPositionMap(const PositionMap* map) { map_ = map; }

    // The input's encoding; empty while all of it has been ASCII.
    std::optional<Encoding> input_encoding() const;
    // Whether the encoding is known and nothing is held back or kept in a state that a
    // translator given that encoding and made afresh would not have: the bytes from here on
    // could then be translated on one of those (messages aside).
    bool AtRest() const { return phase_ == Phase::kRun && held_.empty() && translator_->AtRest(); }
    // Whether large buffers are cut into pieces on threads of this translator's own.
    bool in_pieces() const { return in_pieces_; }
    // Where the next character stands, as its messages count.
    const TextPosition& position() const { return position_; }
    std::uint64_t replaced_count() const { return replaced_; }
    // Characters written to code page 932 that read back as others.
    const RoundTripLosses& cp932_losses() const { return losses_; }

private:
    enum class Phase { kSniff, kAscii, kWindow, kRun };

    // Hands bytes to the phase the input is in; each phase passes what it does not take on.
    void Process(std::string_view bytes, bool final, OutputBuffer& out);
    // Looks for a byte-order mark in the first bytes.
    void Sniff(std::string_view bytes, bool final, OutputBuffer& out);
    // Goes on from the input's first bytes, start, once they tell whether it has a mark.
    void Begin(std::string_view start, bool final, OutputBuffer& out);
    // Passes ASCII on until the first byte that is not, when no encoding is known yet.
    void PassAscii(std::string_view bytes, bool final, OutputBuffer& out);
    // Holds the detection window, then decides the encoding from it.
    void GatherWindow(std::string_view bytes, bool final, OutputBuffer& out);
    void Start(Encoding from);
    void WriteAscii(std::string_view bytes, OutputBuffer& out);
    // Translates, the encoding known, in steps of the drain's size when there is one.
    void Run(std::string_view bytes, bool final, OutputBuffer& out);
    // Translates, first joining a sequence held from the last bytes.
    void RunStep(std::string_view bytes, bool final, OutputBuffer& out);
    // Translates bytes; returns how many at the end were left for more input.
    std::size_t Translate(std::string_view bytes, bool final, OutputBuffer& out);
    // Translates as much of bytes as its pieces take cleanly, each on a thread, into out;
    // returns how many bytes that was. The rest (bad bytes, say) is left to Translate.
    std::size_t TranslatePieces(std::string_view bytes, OutputBuffer& out);
    void BadBytes(const std::uint8_t* p, std::uint32_t n);
    [[noreturn]] void Cp932LossError(char32_t c, const TextPosition& at) const;
    // Positions as the user's input has them.
    TextPosition InInput(const TextPosition& at) const { return map_ ? map_->InputPosition(at) : at; }
    void MapFirstLoss();
    void Cp932LossWarning() const;

    StreamOptions options_;
    std::string name_;
    WarningSink warn_;
    Phase phase_;
    std::unique_ptr<ByteTranslator> translator_;
    bool guessed_from_window_ = false;
    text::StreamDetector detector_;
    std::string held_;          // the start while sniffing, the window, or an incomplete sequence
    std::uint64_t offset_ = 0;  // input bytes translated so far
    TextPosition position_;
    std::uint64_t replaced_ = 0;
    RoundTripLosses losses_;
    bool in_pieces_ = false;  // large buffers go to TranslatePieces
    std::unique_ptr<PieceThreads> pieces_;
    const PositionMap* map_ = nullptr;
    bool first_loss_mapped_ = false;
    std::size_t drain_step_ = 0;
    Drain drain_;
    bool rewindable_ = false;
    bool counting_ = false;     // the window's UTF-8 count is under way
    bool hold_window_ = false;  // the count did not decide: the window is held
    text::Utf8Count count_;
    std::size_t counted_ = 0;
    std::optional<Rewind> rewind_;
};

}  // namespace sorina::cli
