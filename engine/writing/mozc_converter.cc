#include "engine/writing/mozc_converter.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/writing/sexp.h"

extern char** environ;

namespace sorina::writing {
namespace {

constexpr const char* kInstall = "install the Debian packages mozc-server and emacs-mozc-bin";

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
        throw WritingError("Mozc needs a home folder, and HOME is not set");
    }
    for (const char* part : {"/.config", "/mozc"}) {
        folder += part;
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw WritingError("Mozc needs the folder " + folder + ": " + std::strerror(errno));
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw WritingError("Mozc needs to write in " + folder + ": " + std::strerror(errno));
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
std::string WithDigitsAsTyped(std::string_view value, std::string_view) {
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

}  // namespace

std::unique_ptr<MozcConverter> MozcConverter::Start(const MozcPaths& paths) {
    const std::string helper = FindOnPath(paths.helper);
    if (helper.empty()) throw WritingError(paths.helper + " is not installed: " + kInstall);
    if (!IsExecutable(paths.server)) throw WritingError(paths.server + " is not installed: " + kInstall);
    if (geteuid() == 0)
        throw WritingError("mozc_server refuses to run as root: run this as an ordinary user");
    MakeProfileFolder();

    int in[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        throw WritingError(std::string("cannot start mozc_emacs_helper: ") + std::strerror(errno));
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
        close(in[0]);
        close(in[1]);
        throw WritingError(std::string("cannot start mozc_emacs_helper: ") + std::strerror(errno));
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
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[1]);
    close(out[1]);
    if (spawned != 0) {
        close(in[0]);
        close(out[0]);
        throw WritingError("cannot start " + helper + ": " + std::strerror(spawned));
    }
    std::unique_ptr<MozcConverter> c(new MozcConverter);
    c->pid_ = pid;
    c->to_helper_ = in[0];
    c->from_helper_ = out[0];
    c->timeout_ms_ = paths.timeout_ms;
    const std::string answer = c->Request("CreateSession");
    const std::optional<Sexp> parsed = ParseSexp(answer);
    const Sexp* session = parsed ? parsed->Value("emacs-session-id") : nullptr;
    if (session == nullptr || session->kind != Sexp::Kind::kSymbol)
        throw WritingError("mozc_emacs_helper gave no session: " + answer.substr(0, 200));
    c->session_ = session->text;
    return c;
}

MozcConverter::~MozcConverter() { Stop(); }

void MozcConverter::Stop() {
    if (pid_ < 0) return;
    if (!session_.empty()) {
        const std::string line = "(" + std::to_string(next_id_++) + " DeleteSession " + session_ + ")\n";
        (void)send(to_helper_, line.data(), line.size(), MSG_NOSIGNAL);
    }
    // The helper ends at the end of its input; mozc_server stays for the user's other clients
    // and ends on its own when idle.
    close(to_helper_);
    close(from_helper_);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// One request and its answer, a line of its own. The helper greets with a line first.
std::string MozcConverter::Request(const std::string& body) {
    const auto started = std::chrono::steady_clock::now();
    const long id = next_id_++;
    const std::string line = "(" + std::to_string(id) + " " + body + ")\n";
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t n = send(to_helper_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw WritingError("mozc_emacs_helper ended");
        sent += static_cast<std::size_t>(n);
    }
    const std::string tag = "(emacs-event-id . " + std::to_string(id) + ")";
    for (;;) {
        for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
            std::string answer = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (answer.find(tag) != std::string::npos) {
                helper_seconds_ +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                return answer;
            }
        }
        pollfd p{from_helper_, POLLIN, 0};
        const int ready = poll(&p, 1, timeout_ms_);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0)
            throw WritingError("mozc_server did not answer in " + std::to_string(timeout_ms_ / 1000) +
                               " s (is ~/.config/mozc writable?)");
        char chunk[65536];
        const ssize_t n = read(from_helper_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw WritingError("mozc_emacs_helper ended");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::vector<Word> MozcConverter::Convert(std::string_view run) {
    if (run.empty()) return {};
    Request("SendKey " + session_ + " 97 " + Quoted(run));
    const std::string answer = Request("SendKey " + session_ + " space");
    // Back to the composition, then nothing: no candidate is committed, nothing is learned.
    Request("SendKey " + session_ + " escape");
    Request("SendKey " + session_ + " escape");
    std::vector<Word> words;
    const std::optional<Sexp> parsed = ParseSexp(answer);
    const Sexp* output = parsed ? parsed->Value("output") : nullptr;
    const Sexp* preedit = output != nullptr ? output->Value("preedit") : nullptr;
    const Sexp* segments = preedit != nullptr ? preedit->Find("segment") : nullptr;
    std::string keys;
    if (segments != nullptr) {
        for (std::size_t i = 1; i < segments->items.size(); ++i) {
            const Sexp& s = segments->items[i];
            const Sexp* value = s.Value("value");
            const Sexp* key = s.Value("key");
            if (value == nullptr || key == nullptr || value->kind != Sexp::Kind::kString ||
                key->kind != Sexp::Kind::kString)
                break;
            words.push_back({WithDigitsAsTyped(value->text, key->text), key->text});
            keys += key->text;
        }
    }
    // Segments that do not add up to the run would lose or repeat text: the run stays kana.
    if (keys != run) return {{std::string(run), std::string(run)}};
    return words;
}

}  // namespace sorina::writing
