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

// The end of the line that position i is in, past its line break; npos without one.
std::size_t PastLineBreak(std::string_view bytes, std::size_t i) {
    if (i >= bytes.size()) return std::string_view::npos;
    const void* lf = std::memchr(bytes.data() + i, '\n', bytes.size() - i);
    return lf == nullptr ? std::string_view::npos : static_cast<const char*>(lf) - bytes.data() + 1;
}

}  // namespace

ThreadedFeed::ThreadedFeed(StreamTranslator& main, const StreamOptions& options, std::string name,
                           std::size_t piece_bytes)
    : main_(main), options_(options), name_(std::move(name)), piece_bytes_(std::max<std::size_t>(piece_bytes, 1)) {
    main_.SetPositionMap(this);
}

ThreadedFeed::~ThreadedFeed() = default;

bool ThreadedFeed::Threaded(std::size_t size, Encoding from) const {
    if (options_.threads < 2 || size < 2 * piece_bytes_ || main_.in_pieces()) return false;
    // In UTF-16 a line break is two bytes, and a byte 0A is half of many characters.
    return from != Encoding::Utf16LE && from != Encoding::Utf16BE;
}

void ThreadedFeed::Feed(std::string_view bytes, OutputBuffer& out) {
    // UTF-8 given is known once its first bytes have shown there is no mark.
    if (!main_.input_encoding() && options_.from && Threaded(bytes.size(), *options_.from)) {
        const std::size_t head = PastLineBreak(bytes, 0);
        if (head == std::string_view::npos) return ToMain(bytes, out);
        ToMain(bytes.substr(0, head), out);
        bytes.remove_prefix(head);
    }
    const std::optional<Encoding> known = main_.input_encoding();
    if (!known || !Threaded(bytes.size(), *known)) return ToMain(bytes, out);
    // Every piece begins at a line's start, so that the positions after it go on at a
    // line's start too. Line breaks are bytes of their own in each of the encodings read
    // here: no trail byte or pair is 0A.
    const std::size_t begin = at_line_start_ ? 0 : PastLineBreak(bytes, 0);
    if (begin == std::string_view::npos) return ToMain(bytes, out);
    cuts_.assign(1, begin);
    while (true) {
        const std::size_t cut = PastLineBreak(bytes, cuts_.back() + piece_bytes_ - 1);
        if (cut == std::string_view::npos) break;
        cuts_.push_back(cut);
    }
    // The last piece goes on to the last line break: only a line cut off is left over.
    const std::size_t last = bytes.rfind('\n');
    if (last != std::string_view::npos && last + 1 > cuts_.back()) cuts_.push_back(last + 1);
    const int count = static_cast<int>(cuts_.size()) - 1;
    if (count < 2) return ToMain(bytes, out);

    const Encoding from = *known;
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
        if (from == Encoding::Utf8 && piece.starts_with("\xEF\xBB\xBF")) return;
        OutputBuffer& o = outs_[static_cast<std::size_t>(k)];
        o.Clear();
        try {
            bool told = false;
            StreamTranslator t(options, name_, [&told](const std::string&) { told = true; });
            t.Feed(piece, o);
            kept_[static_cast<std::size_t>(k)] =
                !told && t.AtRest() && t.replaced_count() == 0 && t.cp932_losses().count == 0;
            if (kept_[static_cast<std::size_t>(k)]) lines_[static_cast<std::size_t>(k)] = LineBreaks(piece);
        } catch (...) {
            // The main translator meets the same failure in its turn and tells it.
        }
    });

    ToMain(bytes.substr(0, begin), out);
    for (int k = 0; k < count; ++k) {
        const std::string_view piece = bytes.substr(cuts_[k], cuts_[k + 1] - cuts_[k]);
        // The piece began at rest; it stands as the main translator's only where that
        // stands at rest there too.
        if (!kept_[static_cast<std::size_t>(k)] || !main_.AtRest()) {
            ToMain(piece, out);
            continue;
        }
        for (const std::string_view span : outs_[static_cast<std::size_t>(k)].Spans()) {
            std::uint8_t* o = out.Reserve(span.size());
            std::memcpy(o, span.data(), span.size());
            out.CommitTo(o + span.size());
        }
        Take(piece.size(), lines_[static_cast<std::size_t>(k)]);
    }
    ToMain(bytes.substr(cuts_.back()), out);
}

void ThreadedFeed::ToMain(std::string_view bytes, OutputBuffer& out) {
    if (bytes.empty()) return;
    main_.Feed(bytes, out);
    fed_ += bytes.size();
    at_line_start_ = bytes.back() == '\n';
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
