// sorina-tr: translates files and pipes between Japanese and ソリナ語 with the engine's mapping.
#include <langinfo.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/errors.h"
#include "cli/files.h"
#include "cli/options.h"
#include "cli/pipeline.h"
#include "cli/reading_pass.h"
#include "cli/writing_pass.h"
#include "cli/stream.h"
#include "cli/threaded_feed.h"
#include "engine/messages.h"

namespace {

using namespace sorina::cli;
using sorina::_;
using sorina::Fill;

// Large enough that system calls and the hand-over to the writing thread cost little next
// to the translation (at 64 KiB the two threads spent a fifth of the run waking each other),
// small enough to stay in the second-level cache with the output it gives.
constexpr std::size_t kChunkSize = 1 << 18;
// A read of one chunk per thread is cut into that many pieces, each translated on a thread
// of its own; past four, the writing thread and the disk no longer keep up.
constexpr unsigned kMaxTranslationThreads = 4;

// A regular file shorter than this is read and translated on the main thread alone: for it,
// starting the threads costs more than they save.
constexpr std::uint64_t kSmallInput = 2 << 20;

// The input a short file's output goes out after: its pages are written into again and
// again while they are still in the cache, where a buffer for all of it would take a fresh
// page from the system every 4 KiB.
constexpr std::size_t kDrainStep = 1 << 17;
// A short file is read in steps of this size through one buffer, for the same reason.
constexpr std::size_t kReadStep = 1 << 17;

// The kanji reading's jobs run on the cores, at most this many.
constexpr unsigned kMaxReadingJobs = 8;

// The cores, at most `most`; one when the system does not tell.
unsigned Cores(unsigned most) { return std::clamp(std::thread::hardware_concurrency(), 1u, most); }

// Names and other values the user gave are shown, not passed to the terminal.
void Message(const std::string& text) { std::fprintf(stderr, "sorina-tr: %s\n", EscapeControls(text).c_str()); }

// Writes one buffer on a thread of its own while the next is read and translated: the
// system's copying into the output file then overlaps the translation. The first megabytes
// are written at once, so that a short run, which writes once or twice, starts no thread.
class WriteBehind {
public:
    explicit WriteBehind(Output& output) : output_(output) {}

    // Hands over what out holds, and leaves out empty for the next. Throws the failure of
    // this write or an earlier one.
    void Write(OutputBuffer& out) {
        if (!writes_) {
            const std::vector<std::string_view> spans = out.Spans();
            std::size_t size = 0;
            for (const std::string_view span : spans) size += span.size();
            if (written_at_once_ + size <= kAtOnce) {
                output_.Write(spans);
                written_at_once_ += size;
                out.Clear();
                return;
            }
            writes_.emplace(1, [this](OutputBuffer& buffer, int) { output_.Write(buffer.Spans()); });
        }
        OutputBuffer written = writes_->in_flight() >= kInFlight ? writes_->Take() : OutputBuffer();
        writes_->Hand(std::move(out));
        out = std::move(written);
        out.Clear();
    }
    // Waits for the last write. Throws its failure.
    void Flush() {
        while (writes_ && writes_->in_flight() != 0) writes_->Take();
    }

private:
    static constexpr std::size_t kAtOnce = 2 << 20;
    // Two buffers waiting let a reader at the other end of a pipe fall behind for a moment
    // without holding up the translation.
    static constexpr std::size_t kInFlight = 2;

    Output& output_;
    std::size_t written_at_once_ = 0;
    // Dropped first: a write under way finishes, as a run that fails has written what came before.
    std::optional<OrderedHandOff<OutputBuffer>> writes_;
};

// Reads the next buffer of an input on a thread of its own while the last one is
// translated: the system's copying out of the page cache then overlaps the translation too.
class ReadAhead {
public:
    ReadAhead(InputFile& input, std::size_t size)
        : reads_(1, [this, &input, size](Chunk& chunk, int) {
              // Nothing is read past the end: a terminal would wait for another.
              chunk.size = ended_ ? 0 : input.Read(chunk.data.get(), size);
              ended_ = chunk.size == 0;
          }) {
        // One is filled while the other is translated.
        for (int i = 0; i < 2; ++i) reads_.Hand(Chunk{std::make_unique_for_overwrite<char[]>(size), 0});
    }

    // The next bytes of the input, empty at its end; valid until the next call. Throws the
    // failure of the read.
    std::string_view Next() {
        if (current_.data) reads_.Hand(std::move(current_));
        current_ = reads_.Take();
        return {current_.data.get(), current_.size};
    }

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    Chunk current_;
    bool ended_ = false;  // on the reading thread only
    OrderedHandOff<Chunk> reads_;  // last, so that its thread stops before the rest goes
};

// The locale's character set, as a terminal shows text.
std::string LocaleCodeset() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr ? codeset : "";
}

std::shared_ptr<sorina::reading::Dictionary> LoadDictionary(const std::string& folder) {
    try {
        return sorina::reading::Dictionary::Load(folder);
    } catch (const sorina::reading::ReadingError& e) {
        throw CliError(kExitNoReading, std::string("--read-kanji: ") + e.what());
    }
}

int ReadingJobs(const CliOptions& cli) {
    if (cli.jobs != 0) return cli.jobs;
    return static_cast<int>(Cores(kMaxReadingJobs));
}

int Translate(const CliOptions& cli) {
    Output output(cli.output.value_or(""));
    StreamOptions options{*cli.direction, cli.from,
                          OutputEncoding(cli.to, output.IsTerminal(), output.IsTerminal() ? LocaleCodeset() : ""),
                          cli.strict};
    const unsigned threads = Cores(kMaxTranslationThreads);
    options.threads = static_cast<int>(threads);
    options.piece_bytes = kChunkSize;
    const std::size_t read_size = kChunkSize * threads;
    OutputBuffer out;
    {
        std::vector<RegularFileId> inputs;
        for (const std::string& path : cli.inputs) inputs.push_back(RegularFileOf(path));
        output.ForgetReplacedPages(inputs);
    }
    // MeCab is loaded only for the mode; without it nothing of it is touched.
    const std::shared_ptr<sorina::reading::Dictionary> dictionary =
        cli.read_kanji ? LoadDictionary(cli.dictionary) : nullptr;
    // Mozc is started once for the run, and only for the mode.
    const WritingConverters converters = cli.write_kanji ? StartWritingConverters(cli.jobs) : WritingConverters{};
    // An input that fails is reported and the rest are translated, as cat and iconv go on;
    // the run then fails, and a file -o names is left as it was.
    bool input_failed = false;
    {
        WriteBehind writer(output);
        for (const std::string& path : cli.inputs) {
            try {
                InputFile input(path);
                // It would read back what is written and grow without end, as cat refuses to.
                if (output.WritesInto(input)) throw InputError(input.name() + ": input file is output file");
                const std::optional<std::uint64_t> size = input.size_at_open();
                const bool small = size && *size < kSmallInput;
                StreamOptions input_options = options;
                if (small) input_options.threads = 1;
                StreamTranslator translator(input_options, input.name(), Message);
                // --write-kanji: the decoded bytes go through the converter on their way out.
                std::optional<WritingPass> writing;
                OutputBuffer written;
                if (!converters.empty())
                    writing.emplace(
                        converters, [&] { return options.to.value_or(translator.input_encoding().value_or(Encoding::Utf8)); },
                        [&](std::string_view bytes) {
                            AppendToBuffer(written, bytes);
                            writer.Write(written);
                        },
                        Message);
                const auto deliver = [&] {
                    if (!writing) return writer.Write(out);
                    for (std::string_view span : out.Spans()) writing->Feed(span);
                    out.Clear();
                };
                bool finished = false;  // the translator has been told the input's end
                // A short file in the plain translation goes in steps through one buffer, used
                // again and again: the translator counts its detection window as it goes by
                // and has it read again once judged. Returns where the rest is read whole
                // from, where the window is to be held after all.
                bool in_steps = false;
                std::uint64_t read_end = 0;  // how far reading in steps has gone
                const auto buffer_in_steps = [&] { return std::make_unique_for_overwrite<char[]>(kReadStep); };
                // One step's bytes, their output written at once where it is out of sight.
                const auto feed_step = [&](const char* bytes, std::size_t n) {
                    translator.Feed(std::string_view(bytes, n), out);
                    if (output.ShownOnCommit()) deliver();
                };
                auto read_in_steps = [&]() -> std::optional<std::uint64_t> {
                    const auto buffer = buffer_in_steps();
                    bool ended = false;
                    for (std::uint64_t at = 0;;) {
                        const std::size_t n = input.Read(buffer.get(), kReadStep);
                        read_end = std::max(read_end, at += n);
                        if (n != 0) {
                            feed_step(buffer.get(), n);
                        } else {
                            // Written where it was when the file went in at once: what came
                            // before the end, before what the end brings (or a failure).
                            if (!std::exchange(ended, true)) deliver();
                            translator.Finish(out);
                        }
                        if (const std::optional<StreamTranslator::Rewind> rewind = translator.TakeRewind()) {
                            input.Rewind(at = rewind->offset);
                            if (rewind->whole) return at;
                        } else if (n == 0) {
                            finished = true;
                            return std::nullopt;
                        }
                    }
                };
                // What was read before a read fails is translated as if the input ended there.
                // last takes the input's last bytes, where its end is known before they go on.
                auto read_all = [&](auto&& feed, auto&& last) {
                    try {
                        if (small) {
                            std::uint64_t from = 0;
                            if (in_steps) {
                                const std::optional<std::uint64_t> rest = read_in_steps();
                                if (!rest) return;
                                from = *rest;
                            }
                            // Whole, into a buffer a byte longer than the file, so that its end
                            // is seen before its bytes go on (a file that has grown since is
                            // read on in pieces of that size).
                            const std::size_t buffer_size =
                                std::max<std::size_t>(*size - std::min(from, *size) + 1, 1 << 16);
                            const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
                            std::size_t held = 0;
                            try {
                                for (std::size_t n; (n = input.Read(buffer.get() + held, buffer_size - held)) != 0;)
                                    if ((held += n) == buffer_size) {
                                        feed(std::string_view(buffer.get(), held));
                                        held = 0;
                                    }
                            } catch (const InputError&) {
                                feed(std::string_view(buffer.get(), held));
                                throw;
                            }
                            last(std::string_view(buffer.get(), held));
                            return;
                        }
                        ReadAhead reader(input, read_size);
                        for (std::string_view bytes; !(bytes = reader.Next()).empty();) feed(bytes);
                    } catch (const InputError& e) {
                        Message(e.what());
                        input_failed = true;
                    }
                };
                // Outlive the translator's last message: they tell where positions stand in the input.
                std::optional<ReadingPass> pass;
                std::optional<ThreadedFeed> feed;  // the pairs the translator runs on one thread, on several
                if (dictionary) {
                    pass.emplace(
                        cli.from, ReadingJobs(cli), dictionary,
                        [&](std::string_view bytes) {
                            translator.Feed(bytes, out);
                            deliver();
                        },
                        [&](Encoding e, bool guessed) { translator.SetFrom(e, guessed); });
                    translator.SetPositionMap(&*pass);
                    const auto feed_pass = [&](std::string_view bytes) { pass->Feed(bytes); };
                    read_all(feed_pass, feed_pass);
                    pass->Finish();
                    if (pass->unread() != 0)
                        Message(Fill("warning: %1: %2 kanji left unread (not in the dictionary), the first at %3:%4",
                                     {input.name(), std::to_string(pass->unread()),
                                      std::to_string(pass->first_unread().line + 1),
                                      std::to_string(pass->first_unread().column + 1)}));
                } else {
                    feed.emplace(translator, input_options, input.name(), kChunkSize);
                    // A short file's output goes out in steps through a buffer that stays in the
                    // cache, instead of one as long as the file, where it is out of sight until
                    // the run ends well. Elsewhere it is written where it was when the file
                    // went in at once, so that a run that fails has written what it wrote.
                    const bool shown_on_commit = output.ShownOnCommit();
                    if (small) {
                        if (shown_on_commit) translator.SetDrain(kDrainStep, [&](OutputBuffer&) { deliver(); });
                        translator.AllowRewind();
                        in_steps = true;
                    }
                    const auto feed_and_deliver = [&](std::string_view bytes) {
                        feed->Feed(bytes, out);
                        deliver();
                    };
                    read_all(feed_and_deliver, [&](std::string_view bytes) {
                        if (!shown_on_commit) return feed_and_deliver(bytes);
                        feed->Finish(bytes, out);
                        finished = true;
                    });
                }
                if (!finished) {
                    translator.Finish(out);
                    // A read failed while the window was counted, not held: it is read again as
                    // far as it had been read, and the run still fails.
                    if (const std::optional<StreamTranslator::Rewind> rewind = translator.TakeRewind()) {
                        try {
                            input.Rewind(rewind->offset);
                            const auto buffer = buffer_in_steps();
                            for (std::uint64_t at = rewind->offset; at < read_end;) {
                                const std::size_t n =
                                    input.Read(buffer.get(), std::min<std::uint64_t>(kReadStep, read_end - at));
                                if (n == 0) break;
                                at += n;
                                feed_step(buffer.get(), n);
                            }
                        } catch (const InputError& e) {
                            Message(e.what());
                        }
                        translator.Finish(out);
                    }
                }
                deliver();
                if (writing) writing->Finish();
            } catch (const InputError& e) {
                Message(e.what());
                input_failed = true;
            }
        }
        writer.Flush();
    }
    if (input_failed) return kExitIo;
    output.Commit();
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // The messages in the user's language (engine/messages.h).
    std::setlocale(LC_ALL, "");
#if defined(__GLIBC__)
    // The pieces' buffers, a few megabytes each, come and go all run long. Mapped afresh for
    // each, every one handed back would stop all the threads to flush their address caches
    // (a third of a 70 MB run's time); from the heap they are reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    CliOptions cli;
    try {
        cli = ParseArguments(args);
    } catch (const UsageError& e) {
        Message(e.what());
        std::fputs(_("Try 'sorina-tr --help' for more information.\n"), stderr);
        return kExitUsage;
    }
    if (cli.help) {
        std::fputs(HelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitIo;
    }
    if (cli.list_encodings) {
        std::fputs(ListEncodingsText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitIo;
    }
    if (cli.version) {
        std::fputs("sorina-tr " SORINA_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitIo;
    }
    try {
        return Translate(cli);
    } catch (const CliError& e) {
        Message(e.what());
        return e.exit_code();
    } catch (const std::bad_alloc&) {
        Message(_("out of memory"));
        return kExitIo;
    } catch (const std::exception& e) {
        // The code page 932 tables come from the system's converter; without it nothing runs.
        Message(e.what());
        return kExitIo;
    }
}
