#include "cli/writing_pass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "cli/errors.h"
#include "engine/messages.h"
#include "engine/text/cp932.h"
#include "engine/text/eucjp.h"
#include "engine/text/utf.h"
#include "engine/writing/mozc_converter.h"
#include "engine/writing/written_line.h"

namespace sorina::cli {
namespace {

using text::Encoding;

// One character of a line in the output's encoding: its length, and its code point when it
// is kana of a run (else 0: the bytes are kept as they are).
struct Unit {
    std::size_t len;
    char32_t kana;
};

template <class Decoder>
Unit UnitOf(const Decoder& decoder, const std::uint8_t* p, std::size_t n) {
    const text::Decoded d = decoder.Next(p, n, true);
    if (!d.ok()) return {std::clamp<std::size_t>(d.length, 1, n), 0};
    return {d.length, writing::InRun(d.cp) ? d.cp : 0};
}

Unit NextUnit(std::string_view line, std::size_t i, Encoding e) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(line.data()) + i;
    const std::size_t n = line.size() - i;
    switch (e) {
        case Encoding::Utf8: return UnitOf(text::Utf8Decoder{}, p, n);
        case Encoding::Cp932: {
            static const text::Cp932Decoder cp932;
            return UnitOf(cp932, p, n);
        }
        case Encoding::EucJp: {
            static const text::EucJpDecoder euc_jp;
            return UnitOf(euc_jp, p, n);
        }
        case Encoding::Utf16LE: return UnitOf(text::Utf16Decoder<false>{}, p, n);
        case Encoding::Utf16BE: return UnitOf(text::Utf16Decoder<true>{}, p, n);
        case Encoding::Iso2022Jp: break;  // refused before the pass starts
    }
    return {1, 0};
}

// text (UTF-8) in encoding e; nullopt when e has no form for one of its characters.
std::optional<std::string> Encode(std::string_view utf8, Encoding e) {
    if (e == Encoding::Utf8) return std::string(utf8);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const text::Decoded d =
            text::DecodeUtf8Char(reinterpret_cast<const std::uint8_t*>(utf8.data()) + i, utf8.size() - i, true);
        if (!d.ok()) return std::nullopt;
        i += d.length;
        if (e == Encoding::Utf16LE || e == Encoding::Utf16BE) {
            std::uint8_t b[4];
            const std::uint8_t* end = e == Encoding::Utf16BE ? text::EncodeUtf16Char<true>(d.cp, b)
                                                             : text::EncodeUtf16Char<false>(d.cp, b);
            out.append(reinterpret_cast<const char*>(b), static_cast<std::size_t>(end - b));
            continue;
        }
        if (d.cp > 0xFFFF) return std::nullopt;
        const std::optional<std::uint16_t> code = e == Encoding::Cp932 ? text::Cp932Encode(static_cast<char16_t>(d.cp))
                                                                      : text::EucJpEncode(static_cast<char16_t>(d.cp));
        if (!code || (e == Encoding::Cp932 && !text::Cp932RoundTrips(static_cast<char16_t>(d.cp)))) return std::nullopt;
        if (*code > 0xFF) out += static_cast<char>(*code >> 8);
        out += static_cast<char>(*code & 0xFF);
    }
    return out;
}

std::string Utf8Of(char32_t c) {
    std::uint8_t b[4];
    const std::uint8_t* end = text::EncodeUtf8Char(c, b);
    return std::string(reinterpret_cast<const char*>(b), static_cast<std::size_t>(end - b));
}

}  // namespace

WritingPass::WritingPass(writing::Converter& converter, EncodingOf encoding, Emit emit, Warn warn)
    : converters_{&converter}, encoding_of_(std::move(encoding)), emit_(std::move(emit)), warn_(std::move(warn)) {}

WritingPass::WritingPass(const WritingConverters& converters, EncodingOf encoding, Emit emit, Warn warn)
    : encoding_of_(std::move(encoding)), emit_(std::move(emit)), warn_(std::move(warn)) {
    for (const auto& c : converters) converters_.push_back(c.get());
    if (converters_.size() > 1)
        lines_ = std::make_unique<OrderedHandOff<Line>>(static_cast<int>(converters_.size()), [this](Line& l, int worker) {
            std::vector<std::string_view> lines;
            std::size_t from = 0;
            for (const std::size_t end : l.ends) {
                lines.push_back(std::string_view(l.bytes).substr(from, end - from - l.feed));
                from = end;
            }
            const std::vector<std::string> written =
                WriteLinesWith(*converters_[static_cast<std::size_t>(worker)], lines, *encoding_);
            for (std::size_t k = 0; k < written.size(); ++k) {
                l.written += written[k];
                l.written.append(l.bytes, l.ends[k] - l.feed, l.feed);
            }
        });
}

void WritingPass::Hand(Line line) {
    lines_->Hand(std::move(line));
    Drain(converters_.size() * 4);
}

// Hands on the lines done in order until at most keep are under way.
void WritingPass::Drain(std::size_t keep) {
    std::string out;
    while (lines_->in_flight() > keep) out += lines_->Take().written;
    if (!out.empty()) emit_(out);
}

std::string WritingPass::WriteLineWith(writing::Converter& converter, std::string_view line, Encoding e) {
    return std::move(WriteLinesWith(converter, std::span<const std::string_view>(&line, 1), e)[0]);
}

namespace {

// Whether bytes kept in encoding e end with a number: in UTF-8 as the line writer tells it
// (3％, 2.5倍); in the other byte encodings by an ASCII digit last, as no second byte of
// theirs is one.
bool AfterAmount(std::string_view bytes, Encoding e) {
    if (e == Encoding::Utf8) return writing::EndsWithAmount(bytes);
    if (e == Encoding::Utf16LE || e == Encoding::Utf16BE || bytes.empty()) return false;
    return bytes.back() >= '0' && bytes.back() <= '9';
}

}  // namespace

std::vector<std::string> WritingPass::WriteLinesWith(writing::Converter& converter,
                                                     std::span<const std::string_view> lines, Encoding e) {
    // Each line as bytes kept and runs of kana (UTF-8); the runs of all the lines go to the
    // converter together.
    struct Part {
        std::string bytes;
        bool run;
        std::size_t first_piece = 0, pieces = 0;  // the run's pieces among those converted
    };
    std::vector<std::vector<Part>> parted(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string_view line = lines[l];
        for (std::size_t i = 0; i < line.size();) {
            Unit u = NextUnit(line, i, e);
            // ー ゝ ゞ only after hiragana, as the line writer cuts runs.
            if (!writing::IsRunStart(u.kana)) {
                if (parted[l].empty() || parted[l].back().run) parted[l].push_back({{}, false});
                parted[l].back().bytes.append(line.substr(i, u.len));
                i += u.len;
                continue;
            }
            Part run{{}, true};
            while (i < line.size() && (u = NextUnit(line, i, e)).kana != 0) {
                run.bytes += Utf8Of(u.kana);
                i += u.len;
            }
            parted[l].push_back(std::move(run));
        }
    }
    std::vector<std::string_view> pieces;
    std::vector<char> after_amount;  // the text before the piece ends with a number in digits
    for (std::vector<Part>& parts : parted)
        for (std::size_t k = 0; k < parts.size(); ++k) {
            Part& p = parts[k];
            if (!p.run) continue;
            p.first_piece = pieces.size();
            // A run longer than the converter takes is cut; every piece of one is kana.
            for (const writing::LinePiece& piece : writing::CutLine(p.bytes)) {
                after_amount.push_back(pieces.size() == p.first_piece && k > 0 && AfterAmount(parts[k - 1].bytes, e));
                pieces.push_back(piece.text);
            }
            p.pieces = pieces.size() - p.first_piece;
        }
    const std::vector<std::vector<writing::Word>> written = writing::WriteRuns(pieces, converter, after_amount);
    std::vector<std::string> out(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (const Part& p : parted[l]) {
            if (!p.run) {
                out[l] += p.bytes;
                continue;
            }
            for (std::size_t k = p.first_piece; k < p.first_piece + p.pieces; ++k)
                for (const writing::Word& w : written[k]) {
                    // A word whose writing the output cannot carry stays in kana.
                    std::optional<std::string> bytes = Encode(w.written, e);
                    if (!bytes) bytes = Encode(w.kana.empty() ? w.written : w.kana, e);
                    if (bytes) out[l] += *bytes;
                }
        }
    }
    return out;
}

void WritingPass::Feed(std::string_view bytes) {
    pending_.append(bytes);
    if (!encoding_) {
        if (pending_.find('\n') == std::string::npos) return;
        encoding_ = encoding_of_();
        if (*encoding_ == Encoding::Iso2022Jp)
            warn_(_("warning: --write-kanji does not write ISO-2022-JP: the kana are left as they are; "
                    "choose another encoding with -t"));
    }
    // Lines are taken from the front one at a time.
    const Encoding e = *encoding_;
    const bool utf16 = e == Encoding::Utf16LE || e == Encoding::Utf16BE;
    const std::size_t lf = utf16 ? 2 : 1;  // the line feed's bytes
    std::size_t from = 0;
    std::string out;
    const auto line_end = [&](std::size_t at) -> std::size_t {
        if (!utf16) {
            const std::size_t nl = pending_.find('\n', at);
            return nl == std::string::npos ? std::string::npos : nl + 1;
        }
        for (std::size_t k = at; k + 1 < pending_.size(); k += 2) {
            const bool feed = e == Encoding::Utf16LE ? pending_[k] == '\n' && pending_[k + 1] == 0
                                                     : pending_[k] == 0 && pending_[k + 1] == '\n';
            if (feed) return k + 2;
        }
        return std::string::npos;
    };
    if (lines_ && e != Encoding::Iso2022Jp) {
        std::vector<std::size_t> ends;
        for (std::size_t end; (end = line_end(from)) != std::string::npos; from = end) ends.push_back(end);
        // A few lines to each hand-off, as many as leave every converter a share of these.
        const std::size_t batch = std::clamp<std::size_t>(ends.size() / (converters_.size() * 4), 1, kMaxBatch);
        for (std::size_t k = 0, start = 0; k < ends.size(); k += batch) {
            const std::size_t last = std::min(k + batch, ends.size()) - 1;
            Line l{pending_.substr(start, ends[last] - start), {}, lf, {}};
            for (std::size_t j = k; j <= last; ++j) l.ends.push_back(ends[j] - start);
            start = ends[last];
            Hand(std::move(l));
        }
    }
    for (std::size_t end; (end = line_end(from)) != std::string::npos; from = end) {
        std::string_view line(pending_.data() + from, end - from - lf);
        out += e == Encoding::Iso2022Jp ? std::string(line) : WriteLine(line, e);
        out.append(pending_, end - lf, lf);
    }
    pending_.erase(0, from);
    if (!out.empty()) emit_(out);
}

void WritingPass::Finish() {
    if (lines_) Drain(0);
    if (pending_.empty()) return;
    if (!encoding_) encoding_ = encoding_of_();
    const std::string out = *encoding_ == Encoding::Iso2022Jp ? pending_ : WriteLine(pending_, *encoding_);
    pending_.clear();
    emit_(out);
}

WritingConverters StartWritingConverters(int jobs) {
    writing::MozcPaths paths;
    // The tests name a helper of their own.
    if (const char* helper = std::getenv("SORINA_MOZC_HELPER"); helper != nullptr && *helper != '\0')
        paths.helper = helper;
    // Every converter has a home of its own, the first too: a line is written the same
    // whichever converter takes it, nothing of the user's profile is read or written, and no
    // server is left running after the run.
    paths.private_home = true;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t n = jobs > 0 ? static_cast<std::size_t>(jobs) : std::min(cores, 4u);
    // Each server takes a while to start: they start side by side.
    WritingConverters converters(n);
    std::vector<std::exception_ptr> errors(n);
    {
        std::vector<std::thread> starting;
        for (std::size_t i = 0; i < n; ++i)
            starting.emplace_back([&, i] {
                try {
                    converters[i] = writing::MozcConverter::Start(paths);
                } catch (...) {
                    errors[i] = std::current_exception();
                }
            });
        for (std::thread& t : starting) t.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (!e) continue;
        try {
            std::rethrow_exception(e);
        } catch (const writing::WritingError& w) {
            throw CliError(kExitNoReading, std::string("--write-kanji: ") + w.what());
        }
    }
    return converters;
}

void AppendToBuffer(OutputBuffer& out, std::string_view bytes) {
    std::uint8_t* at = out.Reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    out.CommitTo(at + bytes.size());
}

}  // namespace sorina::cli
