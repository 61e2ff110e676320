#include "engine/writing/mozc_converter.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/messages.h"
#include "engine/writing/sexp.h"

extern char** environ;

namespace sorina::writing {
namespace {


bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string FindOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        if (IsExecutable(candidate)) return candidate;
        if (colon == std::string_view::npos) return "";
        rest.remove_prefix(colon + 1);
    }
}

// mozc_server keeps its state in ~/.config/mozc and hangs at the first key when it cannot.
void MakeProfileFolder() {
    const char* home = std::getenv("HOME");
    std::string folder;
    if (home != nullptr && *home != '\0') {
        folder = home;
    } else if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        folder = pw->pw_dir;
    } else {
        throw WritingError(_("Mozc needs a home folder, and HOME is not set"));
    }
    for (const char* part : {"/.config", "/mozc"}) {
        folder += part;
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw WritingError(Fill("Mozc needs the folder %1: %2", {folder, std::strerror(errno)}));
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw WritingError(Fill("Mozc needs to write in %1: %2", {folder, std::strerror(errno)}));
}

std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Mozc writes digits full-width, those it was given too; the text writes them in ASCII.
std::string WithDigitsAsTyped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        // Full-width digits are EF BC 90 to EF BC 99.
        if (i + 2 < value.size() && static_cast<unsigned char>(value[i]) == 0xEF &&
            static_cast<unsigned char>(value[i + 1]) == 0xBC && static_cast<unsigned char>(value[i + 2]) >= 0x90 &&
            static_cast<unsigned char>(value[i + 2]) <= 0x99) {
            out += static_cast<char>('0' + (static_cast<unsigned char>(value[i + 2]) - 0x90));
            i += 3;
        } else {
            out += value[i++];
        }
    }
    return out;
}

// run with its full-width signs (U+FF01 to U+FF5E) in ASCII, as Mozc writes its keys; at
// gets the run's byte offset of each byte of the result, and of its end.
std::string FoldedToAscii(std::string_view run, std::vector<std::size_t>& at) {
    std::string out;
    at.clear();
    for (std::size_t i = 0; i < run.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(run[i + k]); };
        // EF BC 81 to EF BC BF, EF BD 80 to EF BD 9E.
        if (i + 2 < run.size() && b(0) == 0xEF && ((b(1) == 0xBC && b(2) >= 0x81) || (b(1) == 0xBD && b(2) <= 0x9E))) {
            at.push_back(i);
            out += static_cast<char>(0x21 + (b(1) - 0xBC) * 0x40 + (b(2) - 0x81));
            i += 3;
        } else {
            at.push_back(i);
            out += run[i++];
        }
    }
    at.push_back(run.size());
    return out;
}

// The private homes and what runs in them, for a signal that ends the run: everything the
// handler does is safe in a signal handler (no allocation, no locks, only system calls).
constexpr int kOwnedSlots = kMaxPrivateHomes;
struct Owned {
    volatile sig_atomic_t armed = 0;
    volatile pid_t helper = -1;
    char home[PATH_MAX] = {};
    char server[PATH_MAX] = {};
};
Owned g_owned[kOwnedSlots];
std::mutex g_owned_mutex;  // for claiming a slot, never taken in the handler
volatile sig_atomic_t g_ending = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction g_previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

bool Append(char* to, std::size_t size, const char* what) {
    const std::size_t at = std::strlen(to), n = std::strlen(what);
    if (at + n + 1 > size) return false;
    std::memcpy(to + at, what, n + 1);
    return true;
}

void Sleep(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// /proc/PID then name, without the library's formatting, which a signal handler may not use.
void ProcPath(pid_t pid, const char* name, char (&path)[96]) {
    char digits[24];
    int d = 0;
    for (long k = pid; k > 0; k /= 10) digits[d++] = static_cast<char>('0' + k % 10);
    std::memcpy(path, "/proc/", 7);
    for (int k = 0; k < d; ++k) path[6 + k] = digits[d - 1 - k];
    path[6 + d] = '\0';
    Append(path, sizeof path, name);
}

// The server of a private home: the process the session file in its profile names, if it
// is still that home's mozc_server (its program, and HOME in its environment). -1 when none.
pid_t ServerOf(const Owned& o) {
    char path[PATH_MAX] = {};
    if (!Append(path, sizeof path, o.home) || !Append(path, sizeof path, "/.config/mozc/.session.ipc")) return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    unsigned char b[512];
    const ssize_t n = read(fd, b, sizeof b);
    close(fd);
    // The file is a protocol buffer; its field 2, a varint, is the server's process id.
    long pid = -1;
    for (ssize_t i = 0; i < n;) {
        unsigned long tag = 0, v = 0;
        for (int shift = 0; i < n; shift += 7) {
            tag |= static_cast<unsigned long>(b[i] & 0x7F) << shift;
            if ((b[i++] & 0x80) == 0) break;
        }
        if ((tag & 7) == 0 || (tag & 7) == 2) {
            for (int shift = 0; i < n; shift += 7) {
                v |= static_cast<unsigned long>(b[i] & 0x7F) << shift;
                if ((b[i++] & 0x80) == 0) break;
            }
            if ((tag & 7) == 2) i += static_cast<ssize_t>(v);
            else if (tag >> 3 == 2) pid = static_cast<long>(v);
        } else {
            break;
        }
    }
    if (pid <= 1) return -1;
    char exe_path[96] = {}, env_path[96] = {};
    ProcPath(static_cast<pid_t>(pid), "/exe", exe_path);
    ProcPath(static_cast<pid_t>(pid), "/environ", env_path);
    char exe[PATH_MAX];
    const ssize_t len = readlink(exe_path, exe, sizeof exe - 1);
    if (len <= 0) return -1;
    exe[len] = '\0';
    if (std::strcmp(exe, o.server) != 0) return -1;
    char want[PATH_MAX + 8] = "HOME=";
    if (!Append(want, sizeof want, o.home)) return -1;
    const int env = open(env_path, O_RDONLY | O_CLOEXEC);
    if (env < 0) return -1;
    static thread_local char block[65536];
    std::size_t got = 0;
    for (ssize_t r; got < sizeof block && (r = read(env, block + got, sizeof block - got)) > 0;)
        got += static_cast<std::size_t>(r);
    close(env);
    const std::size_t want_len = std::strlen(want);
    for (std::size_t at = 0; at < got;) {
        const char* entry = block + at;
        std::size_t e = 0;
        while (at + e < got && entry[e] != '\0') ++e;
        if (e == want_len && std::memcmp(entry, want, e) == 0) return static_cast<pid_t>(pid);
        at += e + 1;
    }
    return -1;
}

// Removes a folder and what it holds (the profile is a few levels deep at most).
void RemoveTree(int parent, const char* name, int depth) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buf[4096];
        for (long n; (n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
            for (long at = 0; at < n;) {
                // struct linux_dirent64: ino, off, reclen, type, name.
                unsigned short reclen;
                std::memcpy(&reclen, buf + at + 16, sizeof reclen);
                const unsigned char type = static_cast<unsigned char>(buf[at + 18]);
                const char* entry = buf + at + 19;
                at += reclen;
                if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
                if (type == DT_DIR && depth < 8) RemoveTree(fd, entry, depth + 1);
                else unlinkat(fd, entry, 0);
            }
        }
        close(fd);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Ends what runs in a private home and removes the home: the helper first (it would start
// the server again), then the server, asked to end and killed when it does not.
void EndOwned(Owned& o, long patience_ms) {
    if (o.helper > 0) kill(o.helper, SIGKILL);
    const pid_t server = ServerOf(o);
    if (server > 0) {
        kill(server, SIGTERM);
        long waited = 0;
        for (; waited < patience_ms && ProcessRuns(server); waited += 20) Sleep(20);
        if (ProcessRuns(server)) {
            kill(server, SIGKILL);
            for (int i = 0; i < 100 && ProcessRuns(server); ++i) Sleep(10);
        }
    }
    RemoveTree(AT_FDCWD, o.home, 0);
}

extern "C" void EndOwnedAndDie(int sig) {
    g_ending = 1;
    for (Owned& o : g_owned)
        if (o.armed) EndOwned(o, 1000);
    std::size_t k = 0;
    while (kEndingSignals[k] != sig) ++k;
    // Whoever handled the signal before (the temporary output file's removal) has it next.
    const struct sigaction& before = g_previous[k];
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

int ClaimSlot(const std::string& home, const std::string& server) {
    std::lock_guard lock(g_owned_mutex);
    static bool installed = false;
    if (!installed) {
        installed = true;
        for (std::size_t k = 0; k < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++k) {
            sigaction(kEndingSignals[k], nullptr, &g_previous[k]);
            if (g_previous[k].sa_handler == SIG_IGN) continue;  // left ignored, as the caller wants
            struct sigaction sa {};
            sa.sa_handler = EndOwnedAndDie;
            sigemptyset(&sa.sa_mask);
            for (int other : kEndingSignals) sigaddset(&sa.sa_mask, other);
            sigaction(kEndingSignals[k], &sa, nullptr);
        }
    }
    if (home.size() >= PATH_MAX || server.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kOwnedSlots; ++i) {
        Owned& o = g_owned[i];
        if (o.armed) continue;
        std::memcpy(o.home, home.c_str(), home.size() + 1);
        std::memcpy(o.server, server.c_str(), server.size() + 1);
        o.helper = -1;
        o.armed = 1;
        return i;
    }
    return -1;
}

// A failure of the helper, unless a signal is ending the run: then it ends as the signal says.
[[noreturn]] void Fail(const std::string& why) {
    while (g_ending) pause();
    throw WritingError(why);
}

// A private home, made 0700 by mkdtemp, with the profile folder the server needs.
std::string MakePrivateHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/sorina-mozc.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw WritingError(Fill("cannot make a folder for Mozc in %1: %2", {pattern, std::strerror(errno)}));
    for (const char* part : {"/.config", "/.config/mozc"}) {
        if (mkdir((pattern + part).c_str(), 0700) != 0) {
            const int error = errno;
            RemoveTree(AT_FDCWD, pattern.c_str(), 0);
            throw WritingError(Fill("cannot make a folder for Mozc in %1: %2", {pattern, std::strerror(error)}));
        }
    }
    return pattern;
}

}  // namespace

bool ProcessRuns(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    char path[96] = {};
    ProcPath(pid, "/stat", path);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // gone in between
    char b[512];
    const ssize_t n = read(fd, b, sizeof b);
    close(fd);
    // "PID (NAME) STATE ...": the name may hold a ")" itself, so the last one counts.
    ssize_t end = -1;
    for (ssize_t i = 0; i < n; ++i)
        if (b[i] == ')') end = i;
    return end < 0 || end + 2 >= n || (b[end + 2] != 'Z' && b[end + 2] != 'X');
}

std::unique_ptr<MozcConverter> MozcConverter::Start(const MozcPaths& paths) {
    const std::string helper = FindOnPath(paths.helper);
    const char* install = _("install the Debian packages mozc-server and emacs-mozc-bin");
    if (helper.empty()) throw WritingError(Fill("%1 is not installed: %2", {paths.helper, install}));
    if (!IsExecutable(paths.server)) throw WritingError(Fill("%1 is not installed: %2", {paths.server, install}));
    if (geteuid() == 0) throw WritingError(_("mozc_server refuses to run as root: run this as an ordinary user"));
    std::string home;
    int slot = -1;
    if (paths.private_home) {
        home = MakePrivateHome();
        slot = ClaimSlot(home, paths.server);
        if (slot < 0) {
            RemoveTree(AT_FDCWD, home.c_str(), 0);
            throw WritingError(_("too many Mozc converters at once"));
        }
    } else {
        MakeProfileFolder();
    }
    // From here on the converter owns the home: its destructor ends what runs there.
    std::unique_ptr<MozcConverter> c(new MozcConverter);
    c->home_ = home;
    c->slot_ = slot;
    std::vector<std::string> env_strings;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!home.empty() && (std::strncmp(*e, "HOME=", 5) == 0 || std::strncmp(*e, "XDG_CONFIG_HOME=", 16) == 0))
            continue;
        env.push_back(*e);
    }
    if (!home.empty()) {
        env_strings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"};
        for (std::string& e : env_strings) env.push_back(e.data());
    }
    env.push_back(nullptr);

    int in[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        throw WritingError(Fill("cannot start %1: %2", {"mozc_emacs_helper", std::strerror(errno)}));
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
        close(in[0]);
        close(in[1]);
        throw WritingError(Fill("cannot start %1: %2", {"mozc_emacs_helper", std::strerror(errno)}));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: a Ctrl+C meant for us reaches it through our ending, not mid-answer.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, &attr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[1]);
    close(out[1]);
    if (spawned != 0) {
        close(in[0]);
        close(out[0]);
        throw WritingError(Fill("cannot start %1: %2", {helper, std::strerror(spawned)}));
    }
    c->pid_ = pid;
    if (slot >= 0) g_owned[slot].helper = pid;
    c->to_helper_ = in[0];
    c->from_helper_ = out[0];
    c->timeout_ms_ = paths.timeout_ms;
    const timeval patience{paths.timeout_ms / 1000, (paths.timeout_ms % 1000) * 1000};
    setsockopt(c->from_helper_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const std::string answer = c->Request("CreateSession");
    const std::optional<Sexp> parsed = ParseSexp(answer);
    const Sexp* session = parsed ? parsed->Value("emacs-session-id") : nullptr;
    if (session == nullptr || session->kind != Sexp::Kind::kSymbol)
        throw WritingError(Fill("mozc_emacs_helper gave no session: %1", {answer.substr(0, 200)}));
    c->session_ = session->text;
    return c;
}

MozcConverter::~MozcConverter() {
    Stop();
    EndServer();
}

void MozcConverter::EndServer() {
    if (slot_ < 0) return;
    EndOwned(g_owned[slot_], 3000);
    g_owned[slot_].armed = 0;
    slot_ = -1;
}

void MozcConverter::Stop() {
    if (pid_ < 0) return;
    if (!session_.empty()) {
        const std::string lines = cancel_ + Line(next_id_++, "DeleteSession " + session_);
        (void)send(to_helper_, lines.data(), lines.size(), MSG_NOSIGNAL);
    }
    // The helper ends at the end of its input; the user's mozc_server stays for the user's
    // other clients, a private home's is ended after.
    close(to_helper_);
    close(from_helper_);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (slot_ >= 0) g_owned[slot_].helper = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (slot_ >= 0) g_owned[slot_].helper = -1;
}

std::string MozcConverter::Line(long id, std::string_view body) {
    std::string line = "(";
    line += std::to_string(id);
    line += ' ';
    line += body;
    line += ")\n";
    return line;
}

void MozcConverter::Send(std::string_view lines) {
    for (std::size_t sent = 0; sent < lines.size();) {
        const ssize_t n = send(to_helper_, lines.data() + sent, lines.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(_("mozc_emacs_helper ended"));
        sent += static_cast<std::size_t>(n);
    }
}

// The helper answers each request with a line of its own, in order; it greets with a line
// first. Answers to the requests sent ahead without waiting (the cancel keys) are dropped.
std::string MozcConverter::Await(long id, std::chrono::steady_clock::time_point started) {
    const std::string tag = "((emacs-event-id . " + std::to_string(id) + ")";
    for (;;) {
        for (std::size_t nl; (nl = buffer_.find('\n', scanned_)) != std::string::npos;) {
            const std::string_view line = std::string_view(buffer_).substr(scanned_, nl - scanned_);
            scanned_ = nl + 1;
            if (!line.starts_with(tag)) continue;
            std::string answer(line);
            buffer_.erase(0, scanned_);
            scanned_ = 0;
            helper_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            return answer;
        }
        buffer_.erase(0, scanned_);
        scanned_ = 0;
        // The socket's receive timeout stands for a poll before each read.
        char chunk[65536];
        const ssize_t n = read(from_helper_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            Fail(Fill("mozc_server did not answer in %1 s (is ~/.config/mozc writable?)",
                      {std::to_string(timeout_ms_ / 1000)}));
        if (n <= 0) Fail(_("mozc_emacs_helper ended"));
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string MozcConverter::Request(std::string_view body) {
    const auto started = std::chrono::steady_clock::now();
    const long id = next_id_++;
    Send(Line(id, body));
    return Await(id, started);
}

std::vector<Word> MozcConverter::Convert(std::string_view run) {
    const std::string one(run);
    return std::move(ConvertEach(std::span<const std::string>(&one, 1))[0]);
}

std::vector<std::vector<Word>> MozcConverter::ConvertEach(std::span<const std::string> runs) {
    std::vector<std::vector<Word>> out(runs.size());
    const std::string key = "SendKey " + session_;
    // Runs in one write at most: their answers, a few kilobytes each, are read only after it.
    constexpr std::size_t kRunsAtOnce = 16;
    for (std::size_t first = 0; first < runs.size(); first += kRunsAtOnce) {
        const auto started = std::chrono::steady_clock::now();
        const std::size_t last = std::min(runs.size(), first + kRunsAtOnce);
        // Each run's kana and the conversion key, after the last run's cancel keys: the helper
        // takes its lines in order, so the cancel keys still come before anything else the
        // session is sent. Only the conversions' answers are waited for.
        std::string lines;
        std::vector<long> conversions(last - first, -1);
        for (std::size_t i = first; i < last; ++i) {
            if (runs[i].empty()) continue;
            lines += cancel_;
            lines += Line(next_id_++, key + " 97 " + Quoted(runs[i]));
            conversions[i - first] = next_id_++;
            lines += Line(conversions[i - first], key + " space");
            // Back to the composition, then nothing: no candidate is committed, nothing is learned.
            cancel_ = Line(next_id_++, key + " escape");
            cancel_ += Line(next_id_++, key + " escape");
        }
        if (lines.empty()) continue;
        Send(lines);
        auto since = started;
        for (std::size_t i = first; i < last; ++i) {
            if (conversions[i - first] < 0) continue;
            out[i] = Segments(runs[i], Await(conversions[i - first], since));
            since = std::chrono::steady_clock::now();
        }
    }
    return out;
}

std::vector<Word> MozcConverter::Segments(std::string_view run, const std::string& answer) {
    std::vector<Word> words;
    // Only the preedit's segments are read; the candidate lists are the most of an answer.
    static constexpr std::string_view kUnread[] = {"candidates", "all-candidate-words"};
    const std::optional<Sexp> parsed = ParseSexp(answer, kUnread);
    const Sexp* output = parsed ? parsed->Value("output") : nullptr;
    const Sexp* preedit = output != nullptr ? output->Value("preedit") : nullptr;
    const Sexp* segments = preedit != nullptr ? preedit->Find("segment") : nullptr;
    // Mozc gives the keys of full-width signs in ASCII (％ comes back as %): keys are
    // compared with the run folded so, and each word's kana is the run's own text.
    std::vector<std::size_t> run_at;
    const std::string folded = FoldedToAscii(run, run_at);
    std::string keys;
    if (segments != nullptr) {
        for (std::size_t i = 1; i < segments->items.size(); ++i) {
            const Sexp& s = segments->items[i];
            const Sexp* value = s.Value("value");
            const Sexp* key = s.Value("key");
            if (value == nullptr || key == nullptr || value->kind != Sexp::Kind::kString ||
                key->kind != Sexp::Kind::kString)
                break;
            const std::size_t from = keys.size();
            keys += key->text;
            if (keys.size() > folded.size() || folded.compare(from, key->text.size(), key->text) != 0) break;
            words.push_back({WithDigitsAsTyped(value->text),
                             std::string(run.substr(run_at[from], run_at[keys.size()] - run_at[from]))});
        }
    }
    // Segments that do not add up to the run would lose or repeat text: the run stays kana.
    if (keys != folded) return {{std::string(run), std::string(run)}};
    return words;
}

}  // namespace sorina::writing
