#include "cli/reading_pass.h"

#include <algorithm>
#include <cstring>

#include "cli/stream.h"
#include "engine/reading/kanji_text.h"
#include "engine/text/cp932.h"
#include "engine/text/eucjp.h"
#include "engine/text/html.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"

namespace sorina::cli {

// A piece of a job: a line without its break, or one unit cut off a long line.
struct ReadingPass::Piece {
    std::size_t begin, end;  // in the job's input
    bool whole_line;         // cut into units by the reader; else one unit as it is
    std::uint64_t line;
    std::uint64_t column;  // characters of the line before the piece
    std::uint8_t mode;     // ISO-2022-JP: the character set at the piece's start
};

// A reading put in place: bytes [out_begin, out_end) of the output stand for bytes
// [in_begin, in_end) of the input, and out_chars characters for in_chars, at in_col of its
// line (out_col in the output). Offsets count from the job's start until it is emitted.
struct ReadingPass::Edit {
    std::uint64_t out_begin, out_end, in_begin, in_end;
    std::uint64_t line, in_col, in_chars, out_col, out_chars;
};

struct ReadingPass::Job {
    std::string input;
    std::vector<Piece> pieces;
    std::string output;
    std::uint64_t unread = 0;
    TextPosition first_unread;
    std::vector<ReadingPass::Edit> edits;
};

namespace {

// Enough lines per job that handing one over costs nothing next to reading it (about 10 ms
// of work), small enough that the threads start soon and run out of work together: with
// 256 KiB an eight-thread run of the manual pages took about 6 % longer.
constexpr std::size_t kJobBytes = 64 * 1024;

using IsoMode = text::Iso2022JpDecoder::Mode;

// The ISO-2022-JP character set after bytes, begun in mode. The decoder reads every ESC as
// the start of an escape sequence wherever it stands (no character holds one, and a pair
// cut off by it is bad in its first byte alone), so only the ESCs need be read.
std::uint8_t IsoModeAfter(std::string_view bytes, std::uint8_t mode) {
    text::Iso2022JpDecoder decoder;
    decoder.set_mode(static_cast<IsoMode>(mode));
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = bytes.find('\x1B'); i != std::string_view::npos; i = bytes.find('\x1B', i + 1))
        decoder.Next(p + i, bytes.size() - i, true);
    return static_cast<std::uint8_t>(decoder.mode());
}

// Appends the escape sequence that switches ISO-2022-JP to a set.
void AppendIsoEscape(IsoMode mode, std::string& out) {
    std::uint8_t escape[3];
    text::Iso2022JpEncoder::PutEscape(mode, escape);
    out.append(reinterpret_cast<const char*>(escape), sizeof escape);
}

// A piece in UTF-8 for the reader; for each UTF-8 offset at a character's start, where
// that character starts in the piece (from), and at a character's end, where it ends (to).
struct Decoded {
    std::string utf8;
    std::vector<std::uint32_t> from, to;
    bool same = false;       // the piece is valid UTF-8: read as it is, utf8 and the maps left empty
    std::string_view bytes;  // the piece, when same
    std::string_view Text() const { return same ? bytes : std::string_view(utf8); }
    std::size_t From(std::size_t at) const { return same ? at : from[at]; }
    std::size_t To(std::size_t at) const { return same ? at : to[at]; }
};

void Append(Decoded& d, char32_t c, std::size_t begin, std::size_t end) {
    std::uint8_t buf[4];
    const std::uint8_t* e = text::EncodeUtf8Char(c, buf);
    const std::size_t at = d.utf8.size();
    d.utf8.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(e - buf));
    // Both tables keep one entry more than the text has bytes, so its end is a valid index.
    // Entries inside a character stay 0 and must not be used.
    d.from.resize(d.utf8.size() + 1);
    d.to.resize(d.utf8.size() + 1);
    d.from[at] = static_cast<std::uint32_t>(begin);
    d.to[d.utf8.size()] = static_cast<std::uint32_t>(end);
}

// Each character as decoder reads it, bytes that do not decode as U+FFFD.
template <typename Decoder>
void DecodeWith(Decoder decoder, std::string_view bytes, Decoded& d) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const text::Decoded c = decoder.Next(p + i, n - i, true);
        if (c.status != text::DecodeStatus::kSetChange)
            Append(d, c.ok() ? c.cp : char32_t{text::kReplacement}, i, i + c.length);
        i += c.length;
    }
}

void DecodePiece(Encoding e, std::uint8_t mode, std::string_view bytes, Decoded& d) {
    // Valid UTF-8 is its own decoding: no maps to fill and walk through.
    d.same = e == Encoding::Utf8 && text::IsValidUtf8(bytes);
    if (d.same) {
        d.bytes = bytes;
        return;
    }
    d.utf8.clear();
    d.from.assign(1, 0);
    d.to.assign(1, 0);
    switch (e) {
        case Encoding::Utf8: return DecodeWith(text::Utf8Decoder{}, bytes, d);
        case Encoding::Utf16LE: return DecodeWith(text::Utf16Decoder<false>{}, bytes, d);
        case Encoding::Utf16BE: return DecodeWith(text::Utf16Decoder<true>{}, bytes, d);
        case Encoding::Cp932: return DecodeWith(text::Cp932Decoder{}, bytes, d);
        case Encoding::EucJp: return DecodeWith(text::EucJpDecoder{}, bytes, d);
        case Encoding::Iso2022Jp: {
            // As the converter reads it, in the set the piece begins in.
            text::Iso2022JpDecoder decoder;
            decoder.set_mode(static_cast<IsoMode>(mode));
            return DecodeWith(std::move(decoder), bytes, d);
        }
    }
}

// The reading in the input's encoding; false when a character of it has no form there.
bool EncodeReading(Encoding e, std::string_view kana, std::string& out) {
    if (e == Encoding::Utf8) {
        out += kana;
        return true;
    }
    const std::u16string text = text::DecodeUtf8(kana);
    for (char16_t c : text) {
        switch (e) {
            case Encoding::Utf16LE:
            case Encoding::Utf16BE: {
                std::uint8_t buf[2];
                if (e == Encoding::Utf16LE)
                    text::EncodeUtf16Unit<false>(c, buf);
                else
                    text::EncodeUtf16Unit<true>(c, buf);
                out.append(reinterpret_cast<const char*>(buf), 2);
                break;
            }
            case Encoding::Cp932: {
                const std::optional<std::uint16_t> b = text::Cp932Encode(c);
                // Single-byte codes are refused as well as missing ones, so a reading consists of
                // two-byte characters throughout.
                if (!b || *b < 0x100) return false;
                out += static_cast<char>(*b >> 8);
                out += static_cast<char>(*b & 0xFF);
                break;
            }
            case Encoding::EucJp:
            case Encoding::Iso2022Jp: {
                const std::optional<std::uint16_t> b = text::EucJpEncode(c);
                // The limit also shuts out half-width kana, whose EUC-JP form starts with 0x8E.
                if (!b || *b < 0xA100) return false;
                // ISO-2022-JP uses the same pair with the high bits cleared: あ is 0xA4A2 in EUC-JP
                // and 0x2422 here. No escape is written, so the reading relies on the two-byte set
                // already in force at the word it replaces.
                const std::uint16_t v = e == Encoding::EucJp ? *b : static_cast<std::uint16_t>(*b & 0x7F7F);
                out += static_cast<char>(v >> 8);
                out += static_cast<char>(v & 0xFF);
                break;
            }
            case Encoding::Utf8: break;
        }
    }
    return true;
}

// Whether a word may run on from the end of this line into the next.
bool MayRunOn(Encoding e, std::uint8_t mode, std::string_view bytes) {
    Decoded d;
    DecodePiece(e, mode, bytes, d);
    return reading::RunsOn(d.Text(), "漢");
}

// Counts code points by skipping continuation bytes: "あb" has four bytes and gives 2.
std::uint64_t Characters(std::string_view utf8) {
    return static_cast<std::uint64_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char b) { return !text::IsContinuation(static_cast<std::uint8_t>(b)); }));
}

}  // namespace

void ReadingPass::ReadJob(Job& job, Encoding encoding, reading::KanjiReader& reader) {
    Decoded d;
    reading::LineReading r;
    std::string encoded;
    std::size_t copied = 0;
    job.output.clear();
    job.edits.clear();
    job.output.reserve(job.input.size() + job.input.size() / 4);
    // Unread kanji of the piece: counted, and the first one's place found once the piece is
    // done, so a long piece is not counted through again for each of them.
    std::size_t piece_unread = 0, first_at = 0;
    auto note_unread = [&](std::size_t at) {
        if (piece_unread++ == 0 || at < first_at) first_at = at;
    };
    auto end_piece = [&](const Piece& piece) {
        if (piece_unread == 0) return;
        const TextPosition pos{piece.line, piece.column + Characters(d.Text().substr(0, first_at))};
        if (job.unread == 0 || pos.line < job.first_unread.line ||
            (pos.line == job.first_unread.line && pos.column < job.first_unread.column))
            job.first_unread = pos;
        job.unread += piece_unread;
        piece_unread = 0;
    };
    // A word a hard wrap split between two lines of the job is read whole: the next line is
    // decoded ahead, and what of it the reading took is skipped when it is read.
    Decoded next;
    bool next_decoded = false;
    std::size_t skip = 0;
    for (std::size_t p = 0; p < job.pieces.size(); ++p) {
        const Piece& piece = job.pieces[p];
        const std::string_view bytes = std::string_view(job.input).substr(piece.begin, piece.end - piece.begin);
        job.output.append(job.input, copied, piece.begin - copied);
        if (next_decoded)
            std::swap(d, next);
        else
            DecodePiece(encoding, piece.mode, bytes, d);
        next_decoded = false;
        r.Clear();
        if (piece.whole_line) {
            std::string_view head;
            if (p + 1 < job.pieces.size() && job.pieces[p + 1].whole_line && job.pieces[p + 1].line == piece.line + 1) {
                const Piece& after = job.pieces[p + 1];
                DecodePiece(encoding, after.mode,
                            std::string_view(job.input).substr(after.begin, after.end - after.begin), next);
                next_decoded = true;
                head = reading::WrapHead(next.Text());
            }
            skip = reader.ReadLine(d.Text(), r, head, skip);
        } else {
            reader.ReadUnit(d.Text(), 0, r);
            skip = 0;
        }
        std::size_t at = 0;                   // bytes of the piece written
        std::size_t counted = 0;              // bytes of the text whose characters are in column
        std::uint64_t column = piece.column;  // of the line, before the text's [counted]
        std::size_t walked = 0;               // ISO-2022-JP: bytes of the piece whose sets are in mode
        std::uint8_t mode = piece.mode;
        for (const reading::Reading& reading : r.readings) {
            const std::size_t begin = d.From(reading.begin), end = d.To(reading.end);
            encoded.clear();
            bool clean = true;
            if (encoding == Encoding::Iso2022Jp) {
                // The word may begin in ASCII (8月, 5%) and hold escapes: the kana go in JIS X
                // 0208, and the bytes after the word are left in the set they were in.
                const std::uint8_t before = IsoModeAfter(bytes.substr(walked, begin - walked), mode);
                mode = IsoModeAfter(bytes.substr(begin, end - begin), before);
                walked = end;
                if (before != static_cast<std::uint8_t>(IsoMode::Jis0208)) AppendIsoEscape(IsoMode::Jis0208, encoded);
                clean = EncodeReading(encoding, reading.kana, encoded);
                if (mode != static_cast<std::uint8_t>(IsoMode::Jis0208)) AppendIsoEscape(static_cast<IsoMode>(mode), encoded);
            } else {
                // An escape byte inside would be lost with the bytes replaced.
                clean = bytes.substr(begin, end - begin).find('\x1B') == std::string_view::npos &&
                        EncodeReading(encoding, reading.kana, encoded);
            }
            if (!clean) {
                const std::string_view word = d.Text().substr(reading.begin, reading.end - reading.begin);
                reading::ForEachChar(word, [&](char32_t c, std::size_t k, std::size_t) {
                    if (reading::IsKanji(c)) note_unread(reading.begin + k);
                });
                continue;
            }
            job.output.append(bytes.substr(at, begin - at));
            column += Characters(d.Text().substr(counted, reading.begin - counted));
            counted = reading.end;
            const std::uint64_t chars = Characters(d.Text().substr(reading.begin, reading.end - reading.begin));
            job.edits.push_back({job.output.size(), job.output.size() + encoded.size(), piece.begin + begin,
                                 piece.begin + end, piece.line, column, chars, 0, Characters(reading.kana)});
            column += chars;
            job.output += encoded;
            at = end;
        }
        job.output.append(bytes.substr(at));
        for (std::size_t u : r.unread) note_unread(u);
        end_piece(piece);
        copied = piece.end;
    }
    job.output.append(job.input, copied);
}

ReadingPass::ReadingPass(std::optional<Encoding> from, int jobs, std::shared_ptr<reading::Dictionary> dictionary,
                         Emit emit, Decided decided)
    : from_(from),
      dictionary_(std::move(dictionary)),
      emit_(std::move(emit)),
      decided_cb_(std::move(decided)),
      jobs_(std::max(jobs, 1)) {
    if (jobs_ == 1) {
        own_reader_ = std::make_unique<reading::KanjiReader>(dictionary_);
    } else {
        readers_.resize(static_cast<std::size_t>(jobs_));
        workers_ = std::make_unique<OrderedHandOff<std::shared_ptr<Job>>>(
            jobs_, [this](std::shared_ptr<Job>& job, int worker) {
                std::unique_ptr<reading::KanjiReader>& reader = readers_[static_cast<std::size_t>(worker)];
                if (!reader) reader = std::make_unique<reading::KanjiReader>(dictionary_);
                ReadJob(*job, encoding_, *reader);
            });
    }
    if (from_) Decide(*from_);
}

ReadingPass::~ReadingPass() = default;

void ReadingPass::Decide(Encoding e, bool guessed) {
    encoding_ = e;
    decided_ = true;
    if (decided_cb_) decided_cb_(e, guessed);
}

// Both totals grow alike, since nothing is replaced. It is called only before the first job
// exists, so these bytes cannot overtake queued ones.
void ReadingPass::EmitAsIs(std::string_view bytes) {
    in_total_ += bytes.size();
    out_total_ += bytes.size();
    emit_(bytes);
}

// Finds the last reading that starts at or before the offset. If input bytes 10 to 14 became
// output bytes 10 to 16, offset 12 lies inside the reading and gives 10, while offset 20 gives 14
// + 4 = 18.
std::uint64_t ReadingPass::InputOffset(std::uint64_t offset) const {
    const auto e = std::upper_bound(edits_.begin(), edits_.end(), offset,
                                    [](std::uint64_t o, const Edit& x) { return o < x.out_begin; });
    if (e == edits_.begin()) return offset;  // no reading before it
    const Edit& x = *(e - 1);
    return offset < x.out_end ? x.in_begin : x.in_end + (offset - x.out_end);
}

// Works like InputOffset but by line and column. Readings stay within their line, so the line
// number is the same on both sides.
TextPosition ReadingPass::InputPosition(const TextPosition& at) const {
    const auto e = std::upper_bound(edits_.begin(), edits_.end(), at, [](const TextPosition& p, const Edit& x) {
        return p.line < x.line || (p.line == x.line && p.column < x.out_col);
    });
    if (e == edits_.begin() || (e - 1)->line != at.line) return at;  // no reading before it on its line
    const Edit& x = *(e - 1);
    const std::uint64_t out_end = x.out_col + x.out_chars;
    // If two characters at column 4 became four kana, output column 9 is one past the reading and
    // maps to 4 + 2 + 1 = 7.
    return {at.line, at.column < out_end ? x.in_col : x.in_col + x.in_chars + (at.column - out_end)};
}

void ReadingPass::Feed(std::string_view bytes) {
    if (decided_) return Take(bytes, false);
    // ASCII reads alike in every encoding but UTF-16, which is only ever named by a
    // byte-order mark or --from: whole lines of it go on at once, and the encoding is judged
    // as the stream translator judges it, on the bytes from the first that is not ASCII.
    const std::size_t scanned = undecided_.size();
    undecided_.append(bytes);
    if (high_ == std::string::npos) {
        const std::size_t high = scanned + detector_.PassAscii(std::string_view(undecided_).substr(scanned));
        if (high != undecided_.size()) {
            high_ = high;
        } else {
            const std::size_t lf = undecided_.rfind('\n');
            const std::size_t pass =
                lf == std::string::npos ? (undecided_.size() > kLongLine ? undecided_.size() : 0) : lf + 1;
            if (pass != 0) {
                line_ += static_cast<std::uint64_t>(std::count(undecided_.begin(), undecided_.begin() + pass, '\n'));
                EmitAsIs(std::string_view(undecided_).substr(0, pass));
                undecided_.erase(0, pass);
                seen_bytes_ = true;
            }
            return;
        }
    }
    if (!seen_bytes_ && high_ == 0) {
        if (text::StreamDetector::WaitsForMark(undecided_, false)) return;
        if (const auto bom = text::FindByteOrderMark(undecided_)) Decide(bom->encoding);
    }
    if (!decided_) {
        // The window alone decides, as the translator decides without the mode.
        bool guessed;
        const std::optional<Encoding> judged =
            detector_.Judge(std::string_view(undecided_).substr(high_), false, guessed);
        if (!judged) return;
        Decide(*judged, guessed);
    }
    std::string held = std::move(undecided_);
    undecided_.clear();
    Take(held, false);
}

void ReadingPass::Finish() {
    if (!decided_) {
        if (high_ == std::string::npos) {
            if (!undecided_.empty()) EmitAsIs(undecided_);
            undecided_.clear();
            return;
        }
        std::optional<text::ByteOrderMark> bom;
        if (!seen_bytes_ && high_ == 0) bom = text::FindByteOrderMark(undecided_);
        bool guessed = false;
        Decide(bom ? bom->encoding : *detector_.Judge(std::string_view(undecided_).substr(high_), true, guessed),
               guessed);
        std::string held = std::move(undecided_);
        undecided_.clear();
        Take(held, true);
    } else {
        Take({}, true);
    }
    Submit(true);
}

namespace {

// Where the line that begins at p ends (its line feed's offset), or npos.
std::size_t FindLineFeed(Encoding e, std::string_view s, std::size_t from) {
    if (e == Encoding::Utf16LE || e == Encoding::Utf16BE) {
        // Moves in whole two-byte units, so a 0x0A that is half of another character does not
        // count: U+010A is stored as 0A 01 in UTF-16LE. The text must therefore start on a unit
        // boundary.
        for (std::size_t i = from + (from & 1); i + 1 < s.size(); i += 2)
            if (e == Encoding::Utf16LE ? (s[i] == '\n' && s[i + 1] == 0) : (s[i] == 0 && s[i + 1] == '\n')) return i;
        return std::string_view::npos;
    }
    // A plain byte search is enough here, because 0x0A is not part of a multi-byte character in
    // these encodings.
    return s.find('\n', from);
}

std::size_t LineFeedSize(Encoding e) { return e == Encoding::Utf16LE || e == Encoding::Utf16BE ? 2 : 1; }

}  // namespace

void ReadingPass::Take(std::string_view bytes, bool final) {
    pending_.append(bytes);
    if (!seen_bytes_) {
        // A byte-order mark is no character of the first line, for the reader as for the
        // translator's columns: it goes on as it is.
        if (!final && pending_.size() < 3 && text::CouldBecomeByteOrderMark(pending_)) return;
        seen_bytes_ = true;
        const std::optional<text::ByteOrderMark> bom = text::FindByteOrderMark(pending_);
        // A mark of a different encoding than the one in use is left in place and treated as text.
        if (bom && bom->encoding == encoding_) {
            EmitAsIs(std::string_view(pending_).substr(0, bom->size));
            pending_.erase(0, bom->size);
        }
    }
    std::size_t start = 0;
    const std::size_t lf_size = LineFeedSize(encoding_);
    while (true) {
        const std::size_t lf = FindLineFeed(encoding_, pending_, start);
        if (lf == std::string::npos) break;
        // The view ends before the line feed, but AddPiece reads lf_size bytes beyond it from the
        // same buffer.
        AddPiece(std::string_view(pending_).substr(start, lf - start), lf_size, true);
        start = lf + lf_size;
        // Advanced after AddPiece, which stamps the piece with the current line and column.
        ++line_;
        column_ = 0;
    }
    pending_.erase(0, start);
    if (final) {
        // The input may end without a line feed; the rest is then a piece with no tail.
        if (!pending_.empty()) AddPiece(pending_, 0, true);
        pending_.clear();
    } else if (pending_.size() > kLongLine) {
        CutLongLine();
    }
}

void ReadingPass::AddPiece(std::string_view bytes, std::size_t tail, bool whole_line) {
    if (!job_) {
        if (spare_.empty()) {
            job_ = std::make_shared<Job>();
        } else {
            job_ = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    const std::size_t begin = job_->input.size();
    job_->input.append(bytes.data(), bytes.size() + tail);
    job_->pieces.push_back({begin, begin + bytes.size(), whole_line, line_, column_, mode_});
    if (encoding_ == Encoding::Iso2022Jp)
        mode_ = IsoModeAfter(std::string_view(bytes.data(), bytes.size() + tail), mode_);
    // A job ends at a line no word can run on from, so that a word a hard wrap split is read
    // whole as in the window, unless lines that may go on fill four jobs' worth.
    if (job_->input.size() >= kJobBytes &&
        (!whole_line || job_->input.size() >= 4 * kJobBytes || !MayRunOn(encoding_, job_->pieces.back().mode, bytes)))
        Submit(false);
}

void ReadingPass::CutLongLine() {
    // The first units of a line too long to hold, each settled by what came of it so far:
    // cut as the window cuts the whole line. The last bytes may end inside a character.
    Decoded d;
    DecodePiece(encoding_, mode_, pending_, d);
    const std::string_view utf8 = d.Text().substr(0, d.Text().size() > 64 ? d.Text().size() - 64 : 0);
    std::size_t base = 0, cut = 0;
    while (reading::FirstUnitSettled(utf8.substr(base))) {
        const std::size_t n = reading::FirstUnitLength(utf8.substr(base));
        const std::size_t end = d.To(base + n);
        AddPiece(std::string_view(pending_).substr(cut, end - cut), 0, false);
        column_ += Characters(utf8.substr(base, n));
        cut = end;
        base += n;
    }
    pending_.erase(0, cut);
}

void ReadingPass::Submit(bool force) {
    if (!job_ || (job_->pieces.empty() && job_->input.empty())) {
        job_.reset();
        if (!force) return;
    }
    if (job_) {
        std::shared_ptr<Job> job(std::move(job_));
        if (jobs_ == 1) {
            ReadJob(*job, encoding_, *own_reader_);
            Consume(std::move(job));
        } else {
            workers_->Hand(std::move(job));
        }
    }
    if (!workers_) return;
    // Enough jobs in flight to keep every thread busy, and no more, so memory stays bounded.
    const std::size_t keep = force ? 0 : 2 * static_cast<std::size_t>(jobs_);
    while (workers_->in_flight() > keep) Consume(workers_->Take());
}

void ReadingPass::Consume(std::shared_ptr<Job> taken) {
    Job& job = *taken;
    // The last reading emitted stays: bytes held back from it are told after it.
    if (!job.edits.empty()) {
        if (!edits_.empty()) edits_.erase(edits_.begin(), edits_.end() - 1);
        edits_.insert(edits_.end(), job.edits.begin(), job.edits.end());
        for (auto x = edits_.end() - static_cast<std::ptrdiff_t>(job.edits.size()); x != edits_.end(); ++x) {
            x->out_begin += out_total_;
            x->out_end += out_total_;
            x->in_begin += in_total_;
            x->in_end += in_total_;
            if (x->line != shift_line_) col_shift_ = 0;
            shift_line_ = x->line;
            x->out_col = static_cast<std::uint64_t>(static_cast<std::int64_t>(x->in_col) + col_shift_);
            col_shift_ += static_cast<std::int64_t>(x->out_chars) - static_cast<std::int64_t>(x->in_chars);
        }
    }
    in_total_ += job.input.size();
    out_total_ += job.output.size();
    emit_(job.output);
    if (job.unread != 0 && unread_ == 0) first_unread_ = job.first_unread;
    unread_ += job.unread;
    // No more spares than jobs in flight, and none that a line of a megabyte made large.
    if (spare_.size() <= 2 * static_cast<std::size_t>(jobs_) && job.input.capacity() <= 8 * kJobBytes &&
        job.output.capacity() <= 16 * kJobBytes) {
        job.input.clear();
        job.pieces.clear();
        job.unread = 0;
        job.first_unread = {};
        spare_.push_back(std::move(taken));
    }
}

}  // namespace sorina::cli
