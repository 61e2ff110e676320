// sorina-tr --read-kanji: the input with its kanji words read as kana, in the input's own
// encoding, before the stream translator applies the kana table. Lines are read on worker
// threads and handed on in input order; each unit is rebuilt from its original bytes with
// the readings in place, so nothing else goes through Unicode.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pipeline.h"
#include "cli/position_map.h"
#include "cli/translator.h"
#include "engine/reading/kanji_reader.h"
#include "engine/text/encoding.h"

namespace sorina::cli {

// As a PositionMap, tells where the bytes being emitted, and those emitted just before them,
// stand in the input.
class ReadingPass final : public PositionMap {
public:
    // Receives the input with its readings in place, in order.
    using Emit = std::function<void(std::string_view)>;
    // Told the input's encoding once it is known, before any byte that is not ASCII is
    // emitted; guessed when it was judged from the first bytes of a longer input.
    using Decided = std::function<void(Encoding, bool guessed)>;

    // A line longer than this is read unit by unit as it comes, rather than held whole.
    static constexpr std::size_t kLongLine = 1 << 20;

    // from: the encoding given, or empty to detect it as the stream translator does.
    // jobs: the threads that read; 1 reads on the caller's thread.
    ReadingPass(std::optional<Encoding> from, int jobs, std::shared_ptr<reading::Dictionary> dictionary, Emit emit,
                Decided decided);
    ~ReadingPass() override;
    ReadingPass(const ReadingPass&) = delete;
    ReadingPass& operator=(const ReadingPass&) = delete;

    void Feed(std::string_view bytes);
    // The input has ended: reads what is held back and waits for every thread.
    void Finish();

    // Kanji left unread so far, and where the first stood (line and column from 0).
    std::uint64_t unread() const { return unread_; }
    const TextPosition& first_unread() const { return first_unread_; }

    std::uint64_t InputOffset(std::uint64_t offset) const override;
    TextPosition InputPosition(const TextPosition& at) const override;

private:
    struct Piece;  // a line or one unit of a long one, read on its own
    struct Edit;   // a reading put in place, by its bytes and characters
    struct Job;    // the pieces one thread reads at a time

    // The reading of one job's pieces: the job's output, its unread count and where the
    // first stood.
    static void ReadJob(Job& job, Encoding encoding, reading::KanjiReader& reader);
    void Decide(Encoding e, bool guessed = false);
    // Hands on bytes that are the input as it was.
    void EmitAsIs(std::string_view bytes);
    void Take(std::string_view bytes, bool final);
    void CutLongLine();
    // Adds a piece and the tail bytes after it (its line feed) to the job being filled.
    void AddPiece(std::string_view bytes, std::size_t tail, bool whole_line);
    void Submit(bool force);
    void Consume(std::shared_ptr<Job> job);

    Encoding encoding_ = Encoding::Utf8;
    bool decided_ = false;
    std::optional<Encoding> from_;
    std::string undecided_;                 // held while the encoding is judged
    text::StreamDetector detector_;
    bool seen_bytes_ = false;               // some were emitted: no byte-order mark can follow
    std::size_t high_ = std::string::npos;  // in undecided_, the first byte that is not ASCII

    std::string pending_;  // the incomplete last line
    std::uint64_t line_ = 0;
    std::uint64_t column_ = 0;  // characters already cut off the pending line
    std::uint8_t mode_ = 0;     // ISO-2022-JP state at the start of pending_
    std::shared_ptr<Job> job_;  // being filled
    // Jobs emitted, kept with their buffers for the next ones: fresh buffers of this size
    // come from the system each time, and their page faults held the threads back.
    std::vector<std::shared_ptr<Job>> spare_;

    std::shared_ptr<reading::Dictionary> dictionary_;
    Emit emit_;
    Decided decided_cb_;
    std::uint64_t unread_ = 0;
    TextPosition first_unread_;

    // The readings of the job being emitted, after the last of those before it.
    std::vector<Edit> edits_;
    std::uint64_t in_total_ = 0, out_total_ = 0;  // bytes emitted, as input and as output
    std::uint64_t shift_line_ = 0;                // the line of the last reading emitted
    std::int64_t col_shift_ = 0;                  // characters it and those before it added on that line

    // The workers, or the caller's own reader when there are none.
    int jobs_;
    std::unique_ptr<reading::KanjiReader> own_reader_;
    std::vector<std::unique_ptr<reading::KanjiReader>> readers_;  // one a worker, made on its first job
    // Last, so that its threads stop before what their jobs use goes.
    std::unique_ptr<OrderedHandOff<std::shared_ptr<Job>>> workers_;
};

}  // namespace sorina::cli
