// sorina-tr --write-kanji: the decoded output, line by line, with its runs of kana written as
// Japanese by the converter, in the output's own encoding; every other byte stays as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pipeline.h"
#include "cli/stream.h"
#include "engine/text/encoding.h"
#include "engine/writing/converter.h"

namespace sorina::cli {

// The converters of a run, one for each worker.
using WritingConverters = std::vector<std::unique_ptr<writing::Converter>>;

// With several converters, lines are written side by side, one converter to each worker, and
// handed on in their order.
class WritingPass {
public:
    using Emit = std::function<void(std::string_view)>;
    // The output's encoding, asked when the first line is written (it is known by then).
    using EncodingOf = std::function<text::Encoding()>;
    using Warn = std::function<void(const std::string&)>;

    WritingPass(writing::Converter& converter, EncodingOf encoding, Emit emit, Warn warn);
    WritingPass(const WritingConverters& converters, EncodingOf encoding, Emit emit, Warn warn);

    // Bytes of the decoded output; each line is handed on once its line feed has come.
    void Feed(std::string_view bytes);
    // The output has ended: the last line without its line feed.
    void Finish();

    // Rewrites one line (without its line feed) in encoding e.
    std::string WriteLine(std::string_view line, text::Encoding e) { return WriteLineWith(*converters_[0], line, e); }
    static std::string WriteLineWith(writing::Converter& converter, std::string_view line, text::Encoding e);
    // Several lines so, their runs given to the converter together.
    static std::vector<std::string> WriteLinesWith(writing::Converter& converter,
                                                   std::span<const std::string_view> lines, text::Encoding e);

private:
    // A few lines, each with its line feed, and what they become: handed on together, so
    // that the threads meet once for them instead of once a line.
    struct Line {
        std::string bytes;
        std::vector<std::size_t> ends;  // where each line ends in bytes, after its line feed
        std::size_t feed = 0;           // the line feed's length
        std::string written;
    };
    // Lines a hand-off holds at most.
    static constexpr std::size_t kMaxBatch = 16;
    void Hand(Line line);
    void Drain(std::size_t keep);

    std::vector<writing::Converter*> converters_;
    // Only with several converters; the lines under way are at most a few for each.
    std::unique_ptr<OrderedHandOff<Line>> lines_;
    EncodingOf encoding_of_;
    std::optional<text::Encoding> encoding_;
    Emit emit_;
    Warn warn_;
    std::string pending_;
};

// Mozc for the run, jobs converters side by side (0: the cores, at most 4), each with a
// private home whose server is ended with it; a CliError with exit code 5 saying why and
// what to install when it cannot be had.
WritingConverters StartWritingConverters(int jobs);

// Appends bytes to what out holds.
void AppendToBuffer(OutputBuffer& out, std::string_view bytes);

}  // namespace sorina::cli
