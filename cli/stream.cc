#include "cli/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/pipeline.h"
#include "engine/messages.h"
#include "engine/text/html.h"
#include "engine/text/utf.h"

namespace sorina::cli {

std::uint8_t* OutputBuffer::Reserve(std::size_t n) {
    if (capacity_ - size_ < n) {
        const std::size_t capacity = std::max(capacity_ * 2, size_ + n);
        auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

void OutputBuffer::SkipTo(std::uint8_t* end, std::uint8_t* resume) {
    CommitTo(end);
    const auto begin = size_;
    CommitTo(resume);
    if (size_ != begin) gaps_.push_back({begin, size_});
}

std::vector<std::string_view> OutputBuffer::Spans() const {
    std::vector<std::string_view> spans;
    const char* data = reinterpret_cast<const char*>(data_.get());
    std::size_t at = 0;
    for (const Gap& gap : gaps_) {
        if (gap.begin != at) spans.emplace_back(data + at, gap.begin - at);
        at = gap.end;
    }
    if (size_ != at) spans.emplace_back(data + at, size_ - at);
    return spans;
}

std::string OutputBuffer::Text() const {
    std::string text;
    for (const std::string_view span : Spans()) text += span;
    return text;
}

// The threads of the pieces, with the outputs and steps of the pieces they translate.
class PieceThreads {
public:
    explicit PieceThreads(int threads) : threads_(threads) {}
    void Run(int count, const std::function<void(int)>& job) { threads_.Run(count, job); }

    std::vector<std::size_t> cuts;  // where each piece begins, and the end
    std::vector<std::size_t> room;  // where each piece's room in the output begins, and the end
    std::vector<Step> steps;

private:
    ParallelFor threads_;
};

namespace {

std::string Hex(const std::uint8_t* p, std::size_t n) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", p[i]);
        s += buf;
    }
    return s;
}

std::string CodePoint(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

std::string At(const TextPosition& p) { return std::to_string(p.line + 1) + ":" + std::to_string(p.column + 1); }

// Encodings with no byte-order mark to look for.
bool HasNoMark(Encoding e) { return e == Encoding::Cp932 || e == Encoding::EucJp || e == Encoding::Iso2022Jp; }

}  // namespace

StreamTranslator::StreamTranslator(const StreamOptions& options, std::string name, WarningSink warn)
    : options_(options), name_(std::move(name)), warn_(std::move(warn)), phase_(Phase::kSniff) {
    if (options_.from && HasNoMark(*options_.from)) Start(*options_.from);
}

void StreamTranslator::SetFrom(Encoding from, bool guessed) {
    options_.from = from;
    guessed_from_window_ = guessed;
    if (translator_) return;
    if (phase_ == Phase::kAscii || (phase_ == Phase::kSniff && held_.empty() && HasNoMark(from))) Start(from);
}

StreamTranslator::~StreamTranslator() = default;

std::optional<Encoding> StreamTranslator::input_encoding() const {
    if (!translator_) return std::nullopt;
    return translator_->from();
}

void StreamTranslator::Feed(std::string_view bytes, OutputBuffer& out) {
    if (!bytes.empty()) Process(bytes, false, out);
    MapFirstLoss();
}

// Mapped while the map still knows the bytes it was noted in.
void StreamTranslator::MapFirstLoss() {
    if (!map_ || losses_.count == 0 || first_loss_mapped_) return;
    losses_.first = map_->InputPosition(losses_.first);
    first_loss_mapped_ = true;
}

void StreamTranslator::Finish(OutputBuffer& out, std::string_view last) {
    Process(last, true, out);
    if (rewind_) return;  // the end comes again after the window
    MapFirstLoss();
    if (translator_) out.CommitTo(translator_->WriteEnd(out.Reserve(kOutputSlack)));
    if (losses_.count != 0) Cp932LossWarning();
    if (replaced_ > static_cast<std::uint64_t>(kMaxWarnings))
        warn_(Fill("warning: %1: %2 more byte sequences that do not decode were replaced",
                   {name_, std::to_string(replaced_ - kMaxWarnings)}));
}

void StreamTranslator::Start(Encoding from) {
    translator_ = std::make_unique<ByteTranslator>(options_.direction, from, options_.to.value_or(from), options_.simd);
    phase_ = Phase::kRun;
    // The loops from code page 932 and UTF-8 keep no state across a character of its own
    // that is no kana, so the text can be cut there. Into code page 932 from another they
    // keep the position, for the message of a character it cannot carry: not in pieces.
    const Encoding to = translator_->to();
    in_pieces_ = options_.threads > 1 && (from == Encoding::Cp932 || from == Encoding::Utf8) &&
                 (to == from || to == Encoding::Utf8 || to == Encoding::Utf16LE || to == Encoding::Utf16BE);
    // Code page 932 in and out keeps its bytes, whatever they read as.
    if (translator_->to() == Encoding::Cp932 && from != Encoding::Cp932)
        translator_->WatchCp932Losses(&losses_, options_.strict);
}

void StreamTranslator::Process(std::string_view bytes, bool final, OutputBuffer& out) {
    if (rewind_) return;  // dropped: they come again
    switch (phase_) {
        case Phase::kSniff: return Sniff(bytes, final, out);
        case Phase::kAscii: return PassAscii(bytes, final, out);
        case Phase::kWindow: return GatherWindow(bytes, final, out);
        case Phase::kRun: return Run(bytes, final, out);
    }
}

void StreamTranslator::Sniff(std::string_view bytes, bool final, OutputBuffer& out) {
    // All of the start is here: it is looked at where it lies, and the bytes go on as one.
    if (held_.empty() &&
        !text::StreamDetector::WaitsForMark(bytes.substr(0, text::StreamDetector::kLongestMark), final))
        return Begin(bytes, final, out);
    const std::size_t take = std::min(bytes.size(), text::StreamDetector::kLongestMark - held_.size());
    held_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (text::StreamDetector::WaitsForMark(held_, final)) return;

    const std::string start = std::move(held_);
    held_.clear();
    Begin(start, final && bytes.empty(), out);
    if (!bytes.empty()) Process(bytes, final, out);
}

void StreamTranslator::Begin(std::string_view start, bool final, OutputBuffer& out) {
    // With the encoding given (--from utf-8), only the UTF-8 mark counts: FF FE is bad
    // bytes there.
    std::optional<text::ByteOrderMark> bom = text::FindByteOrderMark(start);
    if (bom && options_.from && bom->encoding != *options_.from) bom.reset();
    const std::size_t bom_size = bom ? bom->size : 0;
    if (bom) {
        // The mark is kept as the text's first character where the output can carry
        // it, and dropped where it cannot: it names an encoding, not text.
        offset_ += bom_size;
        Start(bom->encoding);
        out.CommitTo(translator_->WriteByteOrderMark(out.Reserve(kOutputSlack)));
    } else if (options_.from) {
        Start(*options_.from);
    } else {
        phase_ = Phase::kAscii;
    }
    Process(start.substr(bom_size), final, out);
}

void StreamTranslator::PassAscii(std::string_view bytes, bool final, OutputBuffer& out) {
    // ASCII reads and writes the same in every encoding we write, so it goes out at once.
    const std::size_t i = detector_.PassAscii(bytes);
    WriteAscii(bytes.substr(0, i), out);
    if (i == bytes.size()) return;
    phase_ = Phase::kWindow;
    GatherWindow(bytes.substr(i), final, out);
}

void StreamTranslator::GatherWindow(std::string_view bytes, bool final, OutputBuffer& out) {
    if (rewindable_ && !hold_window_ && held_.empty() &&
        (counting_ || (!bytes.empty() && detector_.CountDecides(bytes.front())))) {
        if (!counting_) {
            counting_ = true;
            count_ = {};
            counted_ = 0;
        }
        const std::size_t take = std::min(bytes.size(), kDetectionWindow - counted_);
        count_.Add(bytes.substr(0, take));
        counted_ += take;
        // Judged when the held window would be: at its full size as the start of more.
        const bool judged = counted_ == kDetectionWindow || final;
        if (!judged && !count_.CannotQualify()) return;
        const bool complete = final && counted_ < kDetectionWindow;
        counting_ = false;
        if (judged && count_.Qualifies(complete)) {
            Start(Encoding::Utf8);
            guessed_from_window_ = !complete;
        } else {
            hold_window_ = true;
        }
        rewind_ = Rewind{offset_, hold_window_};
        return;
    }
    if (held_.empty()) {
        // Judged where it lies when all of it is there. A window of exactly its full size is
        // judged as though more came after it, as it is when it comes in pieces.
        const std::string_view window = bytes.substr(0, std::min(bytes.size(), kDetectionWindow));
        const std::optional<Encoding> judged =
            detector_.Judge(window, final && bytes.size() < kDetectionWindow, guessed_from_window_);
        if (judged) {
            Start(*judged);
            Run(window, !guessed_from_window_, out);
            bytes.remove_prefix(window.size());
            // A window judged as the start of more ends on the input's end all the same.
            if (!bytes.empty() || final) Run(bytes, final, out);
            return;
        }
    }
    const std::size_t take = std::min(bytes.size(), kDetectionWindow - held_.size());
    held_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // Seen whole, the input is read as the window's file commands read it. A longer
    // input is judged by its window; should later bytes prove it is not UTF-8 after
    // all, they are bad bytes (warnings, or errors with --strict) that say so.
    const std::optional<Encoding> judged =
        detector_.Judge(held_, final && bytes.empty() && held_.size() < kDetectionWindow, guessed_from_window_);
    if (!judged) return;
    const bool whole = !guessed_from_window_;
    Start(*judged);
    std::string window = std::move(held_);
    held_.clear();
    Run(window, whole, out);
    if (!bytes.empty() || final) Run(bytes, final, out);
}

void StreamTranslator::WriteAscii(std::string_view bytes, OutputBuffer& out) {
    if (bytes.empty()) return;
    std::uint8_t* o = out.Reserve(bytes.size());
    std::memcpy(o, bytes.data(), bytes.size());
    out.CommitTo(o + bytes.size());
    offset_ += bytes.size();
    const std::size_t last = bytes.rfind('\n');
    if (last == std::string_view::npos) {
        position_.column += bytes.size();
    } else {
        position_.line += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        position_.column = bytes.size() - last - 1;
    }
}

void StreamTranslator::Run(std::string_view bytes, bool final, OutputBuffer& out) {
    if (drain_)
        for (; bytes.size() > drain_step_; bytes.remove_prefix(drain_step_)) {
            RunStep(bytes.substr(0, drain_step_), false, out);
            drain_(out);
        }
    RunStep(bytes, final, out);
    if (drain_) drain_(out);
}

void StreamTranslator::RunStep(std::string_view bytes, bool final, OutputBuffer& out) {
    if (!held_.empty()) {
        // Finish the sequence split at the end of the last buffer in a small one of its
        // own; a few bytes more always settle it.
        const std::size_t carried = held_.size();
        const std::size_t more = std::min(bytes.size(), kMaxIncomplete + 1);
        std::string joined = std::move(held_);
        held_.clear();
        joined.append(bytes.substr(0, more));
        const bool joined_final = final && more == bytes.size();
        const std::size_t consumed = joined.size() - Translate(joined, joined_final, out);
        if (consumed < carried) {
            held_ = joined.substr(consumed);
            return;
        }
        bytes.remove_prefix(consumed - carried);
        if (bytes.empty() && joined_final) return;
    }
    const std::size_t left = Translate(bytes, final, out);
    held_.assign(bytes.substr(bytes.size() - left));
}

std::size_t StreamTranslator::Translate(std::string_view bytes, bool final, OutputBuffer& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    if (in_pieces_ && n >= 2 * options_.piece_bytes) {
        const std::size_t done = TranslatePieces(bytes, out);
        p += done;
        n -= done;
    }
    while (true) {
        std::uint8_t* o = out.Reserve(translator_->OutputRoom(n));
        const Step step = translator_->Translate(p, n, final, o, position_);
        out.CommitTo(step.out);
        p += step.consumed;
        n -= step.consumed;
        offset_ += step.consumed;
        switch (step.stop) {
            case Step::Stop::kEnd: return n;
            case Step::Stop::kBadBytes:
                BadBytes(p, step.bad_bytes);
                o = out.Reserve(std::max<std::size_t>(step.bad_bytes, kOutputSlack));
                out.CommitTo(translator_->WriteUndecodable(p, step.bad_bytes, o));
                ++position_.column;
                p += step.bad_bytes;
                n -= step.bad_bytes;
                offset_ += step.bad_bytes;
                break;
            case Step::Stop::kUnencodable:
                // With --strict the transcoder stops so before a character that reads back
                // as another.
                if (translator_->to() == Encoding::Cp932 && !Cp932KeepsChar(step.unencodable))
                    Cp932LossError(step.unencodable, position_);
                throw CliError(kExitUnencodable, Fill("%1:%2: %3 cannot be written in %4",
                                                      {name_, At(InInput(position_)), CodePoint(step.unencodable),
                                                       EncodingName(translator_->to())}));
        }
    }
}

std::size_t StreamTranslator::TranslatePieces(std::string_view bytes, OutputBuffer& out) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    if (!pieces_) pieces_ = std::make_unique<PieceThreads>(options_.threads);
    PieceThreads& w = *pieces_;
    // Each piece begins right after a byte that is a character of its own and no kana:
    // below 0x40 in code page 932, where no trail byte falls, and ASCII in UTF-8. No pair
    // or sequence crosses the cut then, nor a kana that a voicing mark after it would join.
    // (A piece cut anywhere else would end with bytes it leaves for more input, and all
    // after it would be translated again below.)
    const std::uint8_t below = translator_->from() == Encoding::Cp932 ? 0x40 : 0x80;
    const std::size_t piece = std::max<std::size_t>(options_.piece_bytes, 1);
    w.cuts.assign(1, 0);
    for (std::size_t i = piece; i < n; i += piece) {
        while (i < n && in[i - 1] >= below) ++i;
        if (i == n) break;
        w.cuts.push_back(i);
    }
    w.cuts.push_back(n);
    const int count = static_cast<int>(w.cuts.size()) - 1;
    if (count < 2) return 0;
    w.steps.resize(static_cast<std::size_t>(count));

    // Each piece is written into room of its own in one reservation, where the room of the
    // pieces before it ends; the gaps its output leaves are skipped when it is handed on.
    w.room.assign(1, 0);
    for (int k = 0; k < count; ++k)
        w.room.push_back(w.room.back() + translator_->OutputRoom(w.cuts[k + 1] - w.cuts[k]));
    std::uint8_t* const o = out.Reserve(w.room.back());
    w.Run(count, [&](int k) {
        const std::size_t begin = w.cuts[k];
        // These loops keep no position: they write every character they read.
        TextPosition unused;
        w.steps[k] = translator_->Translate(in + begin, w.cuts[k + 1] - begin, false, o + w.room[k], unused);
    });
    // The pieces up to the first that stopped short (at bad bytes, say) are kept; Translate
    // goes on from where that one stopped, with the warnings in their order.
    std::size_t consumed = 0;
    for (int k = 0;; ++k) {
        if (k != 0) out.SkipTo(w.steps[k - 1].out, o + w.room[k]);
        consumed += w.steps[k].consumed;
        if (w.steps[k].stop != Step::Stop::kEnd || w.steps[k].consumed != w.cuts[k + 1] - w.cuts[k] || k + 1 == count) {
            out.CommitTo(w.steps[k].out);
            break;
        }
    }
    offset_ += consumed;
    return consumed;
}

void StreamTranslator::BadBytes(const std::uint8_t* p, std::uint32_t n) {
    ++replaced_;
    std::string what = Fill("%1: byte offset %2: %3 does not decode as %4",
                            {name_, std::to_string(map_ ? map_->InputOffset(offset_) : offset_), Hex(p, n),
                             EncodingName(translator_->from())});
    if (guessed_from_window_ && translator_->from() == Encoding::Utf8)
        what += _(" (the input was taken for UTF-8 from its first bytes; --from cp932 reads it as code page 932)");
    if (options_.strict) throw CliError(kExitUndecodable, what);
    if (replaced_ > static_cast<std::uint64_t>(kMaxWarnings)) return;
    const Encoding to = translator_->to();
    warn_(translator_->KeepsUndecodable(p, n) ? Fill("warning: %1; kept as it was", {what})
          : to == Encoding::Cp932 || to == Encoding::EucJp || to == Encoding::Iso2022Jp
              ? Fill(R"(warning: %1; written as "?")", {what})
              : Fill("warning: %1; written as U+FFFD", {what}));
}

void StreamTranslator::Cp932LossError(char32_t c, const TextPosition& at) const {
    throw CliError(kExitUnencodable, Fill("%1:%2: %3 would read back from code page 932 as %4",
                                          {name_, At(InInput(at)), CodePoint(c), CodePoint(Cp932ReadBack(c))}));
}

void StreamTranslator::Cp932LossWarning() const {
    const std::string count = std::to_string(losses_.count), at = At(losses_.first),
                      c = CodePoint(losses_.first_char), back = CodePoint(Cp932ReadBack(losses_.first_char));
    warn_(losses_.count == 1
              ? Fill("warning: %1: %2 character reads back from code page 932 as another, the first at %3: %4 as %5",
                     {name_, count, at, c, back})
              : Fill("warning: %1: %2 characters read back from code page 932 as another, the first at %3: %4 as %5",
                     {name_, count, at, c, back}));
}

}  // namespace sorina::cli
