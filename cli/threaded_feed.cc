#include "cli/threaded_feed.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sorina::cli {
namespace {

// Eight bytes at a time: counting a byte at a time took a twentieth of a run.
std::uint64_t LineBreaks(std::string_view bytes) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kLf = 0x0A0A0A0A0A0A0A0Aull;
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        const std::uint64_t x = w ^ kLf;  // a zero byte where a line break was
        const std::uint64_t ones = (~(((x & kLow7) + kLow7) | x | kLow7)) >> 7;  // 1 in each such byte
        count += (ones * kOnes) >> 56;
    }
    for (; i < bytes.size(); ++i) count += bytes[i] == '\n';
    return count;
}

// UTF-16's line breaks, U+000A in the units that begin at an even offset of the input.
bool IsUtf16Break(std::string_view bytes, std::size_t lf, std::uint64_t base, bool big_endian) {
    const std::size_t unit = big_endian ? lf - 1 : lf;  // where the unit begins
    if ((big_endian && lf == 0) || unit + 2 > bytes.size() || (base + unit) % 2 != 0) return false;
    return bytes[big_endian ? unit : unit + 1] == '\0';
}

}  // namespace

bool ThreadedFeed::Utf16() const { return from_ == Encoding::Utf16LE || from_ == Encoding::Utf16BE; }

std::size_t ThreadedFeed::PastBreakAt(std::string_view bytes, std::size_t lf, std::uint64_t base) const {
    if (!Utf16()) return lf + 1;
    const bool big_endian = from_ == Encoding::Utf16BE;
    if (!IsUtf16Break(bytes, lf, base, big_endian)) return std::string_view::npos;
    return big_endian ? lf + 1 : lf + 2;
}

std::size_t ThreadedFeed::PastLineBreak(std::string_view bytes, std::size_t i, std::uint64_t base) const {
    while (i < bytes.size()) {
        const void* found = std::memchr(bytes.data() + i, '\n', bytes.size() - i);
        if (found == nullptr) return std::string_view::npos;
        const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (const std::size_t past = PastBreakAt(bytes, lf, base); past != std::string_view::npos) return past;
        i = lf + 1;
    }
    return std::string_view::npos;
}

std::size_t ThreadedFeed::PastLastLineBreak(std::string_view bytes, std::uint64_t base) const {
    for (std::size_t end = bytes.size(); end != 0;) {
        const std::size_t lf = bytes.rfind('\n', end - 1);
        if (lf == std::string_view::npos) return lf;
        if (const std::size_t past = PastBreakAt(bytes, lf, base); past != std::string_view::npos) return past;
        end = lf;
    }
    return std::string_view::npos;
}

std::uint64_t ThreadedFeed::LineBreaksIn(std::string_view piece) const {
    if (!Utf16()) return LineBreaks(piece);
    // A piece begins at a unit.
    const char lf[2] = {from_ == Encoding::Utf16LE ? '\n' : '\0', from_ == Encoding::Utf16LE ? '\0' : '\n'};
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + 2 <= piece.size(); i += 2) count += piece[i] == lf[0] && piece[i + 1] == lf[1];
    return count;
}

ThreadedFeed::ThreadedFeed(StreamTranslator& main, const StreamOptions& options, std::string name,
                           std::size_t piece_bytes)
    : main_(main), options_(options), name_(std::move(name)), piece_bytes_(std::max<std::size_t>(piece_bytes, 1)) {
    main_.SetPositionMap(this);
}

ThreadedFeed::~ThreadedFeed() = default;

bool ThreadedFeed::Threaded(std::size_t size) const {
    return options_.threads >= 2 && size >= 2 * piece_bytes_ && !main_.in_pieces();
}

void ThreadedFeed::Feed(std::string_view bytes, OutputBuffer& out) {
    // An encoding given that has a mark (UTF-8, UTF-16) is known once the first bytes have
    // shown whether they are one.
    if (!main_.input_encoding() && options_.from && Threaded(bytes.size())) {
        from_ = *options_.from;
        const std::size_t head = PastLineBreak(bytes, 0, fed_ + taken_bytes());
        if (head == std::string_view::npos) return ToMain(bytes, out);
        ToMain(bytes.substr(0, head), out);
        bytes.remove_prefix(head);
    }
    const std::optional<Encoding> known = main_.input_encoding();
    if (!known || !Threaded(bytes.size())) return ToMain(bytes, out);
    const Encoding from = from_ = *known;
    // Every piece begins at a line's start, so that the positions after it go on at a
    // line's start too. A line break is a byte or a unit of its own in each encoding: no
    // trail byte, pair or surrogate is one.
    const std::uint64_t base = fed_ + taken_bytes();  // where bytes begin in the input
    const std::size_t begin = at_line_start_ ? 0 : PastLineBreak(bytes, 0, base);
    if (begin == std::string_view::npos) return ToMain(bytes, out);
    cuts_.assign(1, begin);
    while (true) {
        const std::size_t cut = PastLineBreak(bytes, cuts_.back() + piece_bytes_ - 1, base);
        if (cut == std::string_view::npos) break;
        cuts_.push_back(cut);
    }
    // The last piece goes on to the last line break: only a line cut off is left over.
    const std::size_t last = PastLastLineBreak(bytes, base);
    if (last != std::string_view::npos && last > cuts_.back()) cuts_.push_back(last);
    const int count = static_cast<int>(cuts_.size()) - 1;
    if (count < 2) return ToMain(bytes, out);

    StreamOptions options = options_;
    options.from = from;
    options.to = options_.to.value_or(from);
    options.threads = 1;
    if (outs_.size() < static_cast<std::size_t>(count)) outs_.resize(static_cast<std::size_t>(count));
    kept_.assign(static_cast<std::size_t>(count), 0);
    lines_.assign(static_cast<std::size_t>(count), 0);
    if (!threads_) threads_ = std::make_unique<ParallelFor>(options_.threads);
    threads_->Run(count, [&](int k) {
        const std::string_view piece = bytes.substr(cuts_[k], cuts_[k + 1] - cuts_[k]);
        // A translator made afresh would take these bytes for a byte-order mark.
        const std::optional<text::ByteOrderMark> mark = text::FindByteOrderMark(piece);
        if (mark && mark->encoding == from) return;
        OutputBuffer& o = outs_[static_cast<std::size_t>(k)];
        o.Clear();
        try {
            bool told = false;
            StreamTranslator t(options, name_, [&told](const std::string&) { told = true; });
            t.Feed(piece, o);
            kept_[static_cast<std::size_t>(k)] =
                !told && t.AtRest() && t.replaced_count() == 0 && t.cp932_losses().count == 0;
            if (kept_[static_cast<std::size_t>(k)]) lines_[static_cast<std::size_t>(k)] = LineBreaksIn(piece);
        } catch (...) {
            // The main translator meets the same failure in its turn and tells it.
        }
    });

    ToMain(bytes.substr(0, begin), out, base);
    for (int k = 0; k < count; ++k) {
        const std::string_view piece = bytes.substr(cuts_[k], cuts_[k + 1] - cuts_[k]);
        // The piece began at rest; it stands as the main translator's only where that
        // stands at rest there too.
        if (!kept_[static_cast<std::size_t>(k)] || !main_.AtRest()) {
            ToMain(piece, out, base + cuts_[k]);
            continue;
        }
        for (const std::string_view span : outs_[static_cast<std::size_t>(k)].Spans()) {
            std::uint8_t* o = out.Reserve(span.size());
            std::memcpy(o, span.data(), span.size());
            out.CommitTo(o + span.size());
        }
        Take(piece.size(), lines_[static_cast<std::size_t>(k)]);
    }
    ToMain(bytes.substr(cuts_.back()), out, base + cuts_.back());
}

void ThreadedFeed::Finish(std::string_view last, OutputBuffer& out) {
    main_.Finish(out, last);
    fed_ += last.size();
}

void ThreadedFeed::ToMain(std::string_view bytes, OutputBuffer& out) { ToMain(bytes, out, fed_ + taken_bytes()); }

void ThreadedFeed::ToMain(std::string_view bytes, OutputBuffer& out, std::uint64_t base) {
    if (bytes.empty()) return;
    main_.Feed(bytes, out);
    fed_ += bytes.size();
    // Line breaks as the encoding it has found has them.
    if (const std::optional<Encoding> e = main_.input_encoding()) from_ = *e;
    at_line_start_ = PastLastLineBreak(bytes, base) == bytes.size();
}

void ThreadedFeed::Take(std::size_t bytes, std::uint64_t lines) {
    if (!taken_.empty() && taken_.back().at_offset == fed_) {
        taken_.back().bytes += bytes;
        taken_.back().lines += lines;
    } else {
        const Taken before = taken_.empty() ? Taken{0, 0, 0, 0} : taken_.back();
        taken_.push_back({fed_, main_.position().line, before.bytes + bytes, before.lines + lines});
    }
    at_line_start_ = true;
}

// Bytes and lines after a piece stand that much further on in the input; those before it,
// and the piece's own, are where the main translator counted them.
std::uint64_t ThreadedFeed::InputOffset(std::uint64_t offset) const {
    const auto after = std::upper_bound(taken_.begin(), taken_.end(), offset,
                                        [](std::uint64_t o, const Taken& t) { return o < t.at_offset; });
    return after == taken_.begin() ? offset : offset + std::prev(after)->bytes;
}

TextPosition ThreadedFeed::InputPosition(const TextPosition& at) const {
    const auto after = std::upper_bound(taken_.begin(), taken_.end(), at.line,
                                        [](std::uint64_t line, const Taken& t) { return line < t.at_line; });
    return after == taken_.begin() ? at : TextPosition{at.line + std::prev(after)->lines, at.column};
}

}  // namespace sorina::cli
