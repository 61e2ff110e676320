// The converter Mozc, through its packaged interface for programs: mozc_emacs_helper, which
// reads S-expressions on its standard input and relays them to mozc_server. A run is typed
// as one key event carrying its kana, converted with the space key, read from the preedit's
// segments and then cancelled, so that the user's learning history is never touched.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/writing/converter.h"

namespace sorina::writing {

// Converters with private homes one process may run at once.
inline constexpr int kMaxPrivateHomes = 32;

// Whether the process runs. One that has ended but is not yet reaped (a zombie) has ended: a
// server whose helper is gone is adopted by the first process, which may reap it seconds
// later. Safe in a signal handler.
bool ProcessRuns(pid_t pid);

struct MozcPaths {
    std::string helper = "mozc_emacs_helper";      // found on the PATH unless it has a slash
    std::string server = "/usr/lib/mozc/mozc_server";  // only checked to be there
    int timeout_ms = 60000;                       // for each answer; the first starts the server, which a busy machine slows
    // A home folder of our own (mode 0700, under $TMPDIR) instead of the user's: a server of
    // its own, which can run beside others, never sees the user's profile, and is ended with
    // the converter, its folder removed; also when the run ends on SIGINT, SIGTERM or SIGHUP.
    bool private_home = false;
};

class MozcConverter final : public Converter {
public:
    // Starts the helper and its session. Throws WritingError when Mozc is not installed, when
    // run as root (mozc_server refuses), when ~/.config/mozc cannot be made, or when the
    // helper does not answer.
    static std::unique_ptr<MozcConverter> Start(const MozcPaths& paths = {});
    ~MozcConverter() override;
    MozcConverter(const MozcConverter&) = delete;
    MozcConverter& operator=(const MozcConverter&) = delete;

    std::vector<Word> Convert(std::string_view run) override;
    std::vector<std::vector<Word>> ConvertEach(std::span<const std::string> runs) override;

    // The time spent waiting on the helper, in seconds, for the benchmark.
    double helper_seconds() const { return helper_seconds_; }
    // The private home, or empty.
    const std::string& home() const { return home_; }

private:
    MozcConverter() = default;
    static std::string Line(long id, std::string_view body);
    void Send(std::string_view lines);
    std::string Await(long id, std::chrono::steady_clock::time_point started);
    std::string Request(std::string_view body);
    // The run's words as the conversion's answer has them.
    static std::vector<Word> Segments(std::string_view run, const std::string& answer);
    void Stop();
    void EndServer();

    pid_t pid_ = -1;
    int to_helper_ = -1;
    int from_helper_ = -1;
    std::string buffer_;
    std::size_t scanned_ = 0;  // buffer_'s answers before this are read
    std::string cancel_;       // the cancel keys of the last run, sent with the next request
    long next_id_ = 0;
    std::string session_;
    int timeout_ms_ = 60000;
    double helper_seconds_ = 0;
    std::string home_;  // the private home, when there is one
    int slot_ = -1;     // its place among those a signal ends
};

}  // namespace sorina::writing
