// The pairs of encodings that an input's translator runs on one thread, on several: a large
// buffer is cut at line breaks and each piece translated by a translator of its own, made
// afresh. A piece is kept only where that gives what the input's translator would have given
// (it stood at rest before the piece and after it, and the piece brought no warning, error or
// loss); the input's translator takes any other piece in its turn, so the output and the
// messages, their order and positions, are those of one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pipeline.h"
#include "cli/position_map.h"
#include "cli/stream.h"

namespace sorina::cli {

class ThreadedFeed : private PositionMap {
public:
    // main is the input's translator, made with options, and name its name in messages; it
    // must not have been fed yet, and tells its positions through this feed from now on.
    // Buffers of at least twice piece_bytes are cut into pieces of about that size, translated
    // on options.threads threads.
    ThreadedFeed(StreamTranslator& main, const StreamOptions& options, std::string name, std::size_t piece_bytes);
    ~ThreadedFeed() override;
    ThreadedFeed(const ThreadedFeed&) = delete;
    ThreadedFeed& operator=(const ThreadedFeed&) = delete;

    // As StreamTranslator::Feed.
    void Feed(std::string_view bytes, OutputBuffer& out);
    // As StreamTranslator::Finish, on the main translator alone.
    void Finish(std::string_view last, OutputBuffer& out);
    // The input's bytes that pieces on the threads have translated.
    std::uint64_t taken_bytes() const { return taken_.empty() ? 0 : taken_.back().bytes; }

private:
    // Input the main translator did not see, taken by the pieces: where it would have stood in
    // the main translator's bytes and lines, and how many of each it held, with those of all
    // the earlier ones.
    struct Taken {
        std::uint64_t at_offset, at_line;
        std::uint64_t bytes, lines;
    };

    std::uint64_t InputOffset(std::uint64_t offset) const override;
    TextPosition InputPosition(const TextPosition& at) const override;
    // Whether pieces may take part of the next size bytes.
    bool Threaded(std::size_t size) const;
    // Whether the input's encoding is UTF-16 of either order.
    bool Utf16() const;
    // Past the line break whose byte 0A is at lf; npos when that byte is half of a unit.
    std::size_t PastBreakAt(std::string_view bytes, std::size_t lf, std::uint64_t base) const;
    // Past the first line break at or after i, or the last one, in bytes that begin at base in
    // the input (UTF-16's units begin at even offsets); npos without one.
    std::size_t PastLineBreak(std::string_view bytes, std::size_t i, std::uint64_t base) const;
    std::size_t PastLastLineBreak(std::string_view bytes, std::uint64_t base) const;
    std::uint64_t LineBreaksIn(std::string_view piece) const;
    void ToMain(std::string_view bytes, OutputBuffer& out);
    void ToMain(std::string_view bytes, OutputBuffer& out, std::uint64_t base);
    // The main translator stands at rest after the bytes of a piece it did not see.
    void Take(std::size_t bytes, std::uint64_t lines);

    StreamTranslator& main_;
    StreamOptions options_;
    std::string name_;
    std::size_t piece_bytes_;
    Encoding from_ = Encoding::Utf8;  // the input's, once known
    std::uint64_t fed_ = 0;      // bytes fed to the main translator
    bool at_line_start_ = true;  // its last byte was a line break, or there was none
    std::vector<Taken> taken_;

    // Of the pieces of one buffer.
    std::vector<std::size_t> cuts_;  // where each begins, and the end
    std::vector<OutputBuffer> outs_;
    std::vector<char> kept_;  // whether its translation stands as the main one's would
    std::vector<std::uint64_t> lines_;  // its line breaks, counted where it is kept
    std::unique_ptr<ParallelFor> threads_;  // made with the first buffer it cuts
};

}  // namespace sorina::cli
