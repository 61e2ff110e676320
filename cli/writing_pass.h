// sorina-tr --write-kanji: the decoded output, line by line, with its runs of kana written as
// Japanese by the converter, in the output's own encoding; every other byte stays as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/stream.h"
#include "engine/text/encoding.h"
#include "engine/writing/converter.h"

namespace sorina::cli {

class WritingPass {
public:
    using Emit = std::function<void(std::string_view)>;
    // The output's encoding, asked when the first line is written (it is known by then).
    using EncodingOf = std::function<text::Encoding()>;
    using Warn = std::function<void(const std::string&)>;

    WritingPass(writing::Converter& converter, EncodingOf encoding, Emit emit, Warn warn);

    // Bytes of the decoded output; each line is handed on once its line feed has come.
    void Feed(std::string_view bytes);
    // The output has ended: the last line without its line feed.
    void Finish();

    // Rewrites one line (without its line feed) in encoding e.
    std::string WriteLine(std::string_view line, text::Encoding e);

private:
    writing::Converter& converter_;
    EncodingOf encoding_of_;
    std::optional<text::Encoding> encoding_;
    Emit emit_;
    Warn warn_;
    std::string pending_;
};

// Mozc for the run; a CliError with exit code 5 saying why and what to install when it
// cannot be had.
std::unique_ptr<writing::Converter> StartWritingConverter();

// Appends bytes to what out holds.
void AppendToBuffer(OutputBuffer& out, std::string_view bytes);

}  // namespace sorina::cli
