#include "window/writing_run.h"

#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <vector>

#include "engine/kana.h"
#include "engine/result_page.h"
#include "engine/text/utf.h"
#include "engine/writing/written_line.h"
#include "window/translation_run.h"

namespace sorina::window {
namespace {

void AppendBoth(WrittenText& out, std::u16string_view text) {
    out.written += text;
    out.page += text;
}

}  // namespace

std::optional<WrittenText> WriteText(std::u16string_view text, writing::Converter& converter,
                                     std::atomic<std::size_t>& done, const std::atomic<bool>& cancel) {
    WrittenText out;
    out.written.reserve(text.size());
    out.page.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        // Runs as the line writer cuts them: ー ゝ ゞ belong to one only after hiragana.
        if (!writing::IsRunStart(text[i])) {
            while (j < text.size() && !writing::IsRunStart(text[j])) ++j;
            AppendBoth(out, text.substr(i, j - i));
            i = j;
            done.store(i, std::memory_order_relaxed);
            continue;
        }
        while (j < text.size() && writing::InRun(text[j])) ++j;
        // Every character of a run is three bytes in UTF-8.
        const std::string run = text::EncodeUtf8(text.substr(i, j - i));
        for (const writing::LinePiece& p : writing::CutLine(run)) {
            if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
            if (!p.kana) {
                AppendBoth(out, text::DecodeUtf8(p.text));
            } else {
                for (const writing::Word& w : writing::WriteRun(p.text, converter)) {
                    out.written += text::DecodeUtf8(w.written);
                    out.page += text::DecodeUtf8(writing::RubyHtml(w));
                }
            }
            done.store(i + static_cast<std::size_t>(p.text.data() + p.text.size() - run.data()) / 3,
                       std::memory_order_relaxed);
        }
        i = j;
        done.store(i, std::memory_order_relaxed);
    }
    return out;
}

// What the window and the conversion threads share: the converter, used by one thread at a
// time, and the conversion last started, which a cancel leaves to finish its run alone.
struct KanaWriter::State {
    ConverterStarter start;
    std::mutex converter_lock;
    std::unique_ptr<writing::Converter> converter;
    std::future<void> last;
};

namespace {

// One conversion's own state, kept by its thread as long as it runs.
struct Job {
    std::u16string kana;
    std::atomic<std::size_t> done{0};
    std::atomic<bool> cancel{false};
    std::optional<WrittenText> written;
};

}  // namespace

KanaWriter::KanaWriter(ConverterStarter start) : state_(std::make_shared<State>()) {
    state_->start = std::move(start);
}

KanaWriter::~KanaWriter() {
    if (state_->last.valid()) state_->last.wait();
}

WritingOutcome KanaWriter::Run(WindowAccess& window, const Clock& clock, WritingCancel& cancel) {
    WritingOutcome outcome;
    const LocalSeconds start = clock.Now();
    RunProgress progress(window);
    SetInputLocked(window, true);
    UnlockingOnFailure(window, [&] {
        const std::u16string_view source = window.SourceText();
        const auto n = static_cast<std::int64_t>(source.size());
        auto job = std::make_shared<Job>();
        job->kana.resize(source.size());
        job->kana.resize(MapCharsJoiningMarks(Direction::AtoJ, source, 0, source.size(), job->kana.data(), 0));

        // A cancelled conversion ends its run first; it holds the converter until then.
        cancel.requested = false;
        cancel.armed = true;
        struct Disarm {
            WritingCancel& c;
            ~Disarm() { c.armed = false; }
        } disarm{cancel};
        if (state_->last.valid()) {
            while (state_->last.wait_for(EventPump::kInterval / 4) != std::future_status::ready) {
                progress.EventsIfDue();
                if (cancel.requested) break;
            }
        }
        std::future<void> work;
        if (!cancel.requested) {
            // Not the shared state itself: the future kept in it holds this function, and the
            // two would keep each other for ever. The writer waits for its last conversion.
            work = std::async(std::launch::async, [state = state_.get(), job] {
                std::lock_guard<std::mutex> lock(state->converter_lock);
                if (!state->converter) state->converter = state->start();
                try {
                    job->written = WriteText(job->kana, *state->converter, job->done, job->cancel);
                } catch (const writing::WritingError&) {
                    // It stopped answering: the next run starts another.
                    state->converter.reset();
                    throw;
                }
            });
            const auto size = static_cast<std::int64_t>(job->kana.size());
            try {
                while (work.wait_for(EventPump::kInterval / 4) != std::future_status::ready && !cancel.requested) {
                    if (size > 0) progress.At(PercentAt(static_cast<std::int64_t>(job->done.load()), size), false);
                    else progress.EventsIfDue();
                }
                // The title ends at the share the conversion reached, 100 % when it is whole.
                if (size > 0 && !cancel.requested)
                    progress.At(PercentAt(static_cast<std::int64_t>(job->done.load()), size), true);
            } catch (...) {
                job->cancel = true;
                state_->last = std::move(work);
                throw;
            }
        }
        cancel.armed = false;

        std::u16string page;
        if (cancel.requested) {
            job->cancel = true;
            if (work.valid()) state_->last = std::move(work);
            outcome.kind = WritingOutcome::Kind::kCancelled;
        } else {
            try {
                work.get();
            } catch (const writing::WritingError& e) {
                outcome.kind = WritingOutcome::Kind::kUnavailable;
                outcome.why = e.what();
            }
        }
        if (outcome.kind == WritingOutcome::Kind::kWritten && job->written) {
            strResult = std::move(job->written->written);
            page = std::move(job->written->page);
        } else {
            if (outcome.kind == WritingOutcome::Kind::kWritten) outcome.kind = WritingOutcome::Kind::kCancelled;
            // Copies: a cancelled conversion may still be reading the kana.
            strResult = job->kana;
            page = job->kana;
        }
        const LocalSeconds end = clock.Now();
        WriteResultPage(window, page, kDirectionAtoJ, FormatElapsed(start, end), static_cast<std::int32_t>(n));
    });
    SetInputLocked(window, false);
    return outcome;
}

}  // namespace sorina::window
