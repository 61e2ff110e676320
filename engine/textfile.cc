#include "engine/textfile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace sorina {

namespace {

// Converts one short piece with an open iconv descriptor; false when it does not convert whole.
bool Convert(iconv_t cd, const char* in, std::size_t in_len, char* out, std::size_t& out_len) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    std::size_t left = in_len;
    std::size_t room = out_len;
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0) return false;
    if (iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1)) return false;
    out_len = out_len - room;
    return true;
}

struct Iconv {
    explicit Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::system_error(errno, std::generic_category(),
                                    std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd); }
    iconv_t cd;
};

std::unique_ptr<Cp932Tables> BuildCp932() {
    auto t = std::make_unique<Cp932Tables>();
    Iconv decode("UTF-16LE", "CP932");

    auto decode_bytes = [&](const char* bytes, std::size_t n) -> char16_t {
        char out[8];
        std::size_t out_len = sizeof out;
        if (!Convert(decode.cd, bytes, n, out, out_len) || out_len != 2) return Cp932Tables::kNoChar;
        return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                     static_cast<unsigned char>(out[1]) << 8);
    };

    t->single.fill(Cp932Tables::kNoChar);
    for (int b = 0; b < 0x100; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead) {
            t->single[b] = Cp932Tables::kLead;
            continue;
        }
        const char byte = static_cast<char>(b);
        t->single[b] = decode_bytes(&byte, 1);
    }
    t->pair.fill(Cp932Tables::kNoChar);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (t->single[lead] != Cp932Tables::kLead) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            t->pair[lead << 8 | trail] = decode_bytes(bytes, 2);
        }
    }

    // Every code unit but the surrogates in one conversion, each followed by LF, which code
    // page 932 writes as itself and never inside a pair; what it cannot carry is dropped,
    // leaving an empty line. Sixty thousand calls of one character each cost far more.
    t->encode.fill(Cp932Tables::kUnmapped);
    t->encode[u'\n'] = '\n';
    std::string units;
    units.reserve(0x10000 * 4);
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == u'\n') continue;
        units += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), '\n', '\0'};
    }
    Iconv encode_all("CP932//IGNORE", "UTF-16LE");
    std::string bytes(units.size(), '\0');
    char* src = units.data();
    char* dst = bytes.data();
    std::size_t left = units.size(), room = bytes.size();
    // With //IGNORE, glibc reports dropped characters as an error and may stop at the end of
    // one of its internal pieces: go on while it gets further.
    while (left != 0) {
        const std::size_t before = left;
        if (iconv(encode_all.cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ || left == before)
            throw std::runtime_error("iconv cannot build the code page 932 table");
    }
    bytes.resize(bytes.size() - room);
    std::size_t at = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == u'\n') continue;
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) throw std::runtime_error("iconv cannot build the code page 932 table");
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        if (end - at == 1)
            t->encode[c] = b[0];
        else if (end - at == 2)
            t->encode[c] = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        at = end + 1;
    }
    return t;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at text[i] and how many code units it takes; a lone surrogate is itself.
std::pair<char32_t, std::size_t> CodePointAt(std::u16string_view text, std::size_t i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        return {0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
    return {c, 1};
}

std::string Describe(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

}  // namespace

const Cp932Tables& Cp932() {
    static const std::unique_ptr<Cp932Tables> tables = BuildCp932();
    return *tables;
}

std::u16string DecodeCp932(std::string_view bytes) {
    const Cp932Tables& t = Cp932();
    std::u16string out;
    out.resize(bytes.size());
    std::size_t o = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const char16_t c = t.single[b[i]];
        if (c != Cp932Tables::kLead) {
            out[o++] = c == Cp932Tables::kNoChar ? kReplacement : c;
            ++i;
            continue;
        }
        if (i + 1 < n) {
            const char16_t p = t.pair[b[i] << 8 | b[i + 1]];
            if (p != Cp932Tables::kNoChar) {
                out[o++] = p;
                i += 2;
                continue;
            }
        }
        // A lead byte without a valid trail: the trail byte is read again on its own.
        out[o++] = kReplacement;
        ++i;
    }
    out.resize(o);
    return out;
}

std::optional<std::size_t> FirstUnencodableCp932(std::u16string_view text) {
    const Cp932Tables& t = Cp932();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (t.encode[text[i]] == Cp932Tables::kUnmapped) return i;
    return std::nullopt;
}

namespace {

// Each code unit's code page 932 bytes in the order they are written (the first byte in the
// low 8 bits) and their count from bit 16 up; 0 for what takes the careful path: characters
// code page 932 cannot carry, and CR, which may start a CR LF.
const std::array<std::uint32_t, 0x10000>& FastForms() {
    static const auto forms = [] {
        auto f = std::make_unique<std::array<std::uint32_t, 0x10000>>();
        const Cp932Tables& t = Cp932();
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            const std::uint16_t e = t.encode[c];
            if (e == Cp932Tables::kUnmapped || c == u'\r')
                (*f)[c] = 0;
            else if (e < 0x100)
                (*f)[c] = 1u << 16 | e;
            else
                (*f)[c] = 2u << 16 | (e & 0xFF) << 8 | e >> 8;
        }
        return f;
    }();
    return *forms;
}

// The one encoding loop: code page 932 bytes, numeric character references for what it
// cannot carry, and with `breaks` every CR LF written as "<br>" CR LF.
void AppendCp932(std::u16string_view text, std::string& out, bool breaks) {
    const std::uint32_t* forms = FastForms().data();
    // Room for two bytes a character, and for the longest careful form beyond that.
    constexpr std::size_t kSlack = 16;
    const std::size_t n = text.size();
    std::size_t used = out.size();
    // A CR LF may take six bytes; counting them up front spares a reallocation of a long text.
    const std::size_t breaks_extra = breaks ? 2 * static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\r')) : 0;
    out.resize(used + n * 2 + breaks_extra + kSlack);
    char* o = out.data() + used;
    const char16_t* in = text.data();
    for (std::size_t i = 0; i < n;) {
        // Two bytes are stored even for a one-byte form; the room is there and the next
        // character overwrites the second. Four at a time while all four are plain.
        auto put = [&o](std::uint32_t v) {
            const auto bytes = static_cast<std::uint16_t>(v);
            std::memcpy(o, &bytes, 2);
            o += v >> 16;
        };
        for (; i + 4 <= n; i += 4) {
            const std::uint32_t v0 = forms[in[i]], v1 = forms[in[i + 1]], v2 = forms[in[i + 2]],
                                v3 = forms[in[i + 3]];
            if ((v0 == 0) | (v1 == 0) | (v2 == 0) | (v3 == 0)) break;
            put(v0), put(v1), put(v2), put(v3);
        }
        for (std::uint32_t v; i < n && (v = forms[in[i]]) != 0; ++i) put(v);
        if (i == n) break;
        if (in[i] == u'\r') {
            if (breaks && i + 1 < n && in[i + 1] == u'\n') {
                std::memcpy(o, "<br>\r\n", 6);
                o += 6;
                i += 2;
            } else {
                *o++ = '\r';
                ++i;
            }
        } else {
            const auto [cp, units] = CodePointAt(text, i);
            o += std::snprintf(o, kSlack, "&#x%X;", static_cast<unsigned>(cp));
            i += units;
        }
        used = static_cast<std::size_t>(o - out.data());
        if (out.size() - used < (n - i) * 2 + kSlack) {  // only after character references
            out.resize(used + (n - i) * 2 + breaks_extra + kSlack + out.size() / 8);
            o = out.data() + used;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace

void AppendCp932WithCharRefs(std::u16string_view text, std::string& out, bool html_breaks) {
    AppendCp932(text, out, html_breaks);
}

std::string EncodeCp932WithCharRefs(std::u16string_view text, bool html_breaks) {
    std::string out;
    AppendCp932(text, out, html_breaks);
    return out;
}

namespace {

// Length of the valid UTF-8 sequence at b[i], or 0.
std::size_t Utf8SequenceAt(const unsigned char* b, std::size_t n, std::size_t i, char32_t& cp) {
    const unsigned char c = b[i];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > n) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const std::size_t len = Utf8SequenceAt(b, bytes.size(), i, cp);
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, units] = CodePointAt(text, i);
        i += units;
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = Utf8SequenceAt(b, bytes.size(), i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

TextEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
    if (bytes.starts_with("\xFF\xFE")) return TextEncoding::Utf16LE;
    if (bytes.starts_with("\xFE\xFF")) return TextEncoding::Utf16BE;
    bool multibyte = false;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            multibyte = true;
            break;
        }
    }
    return multibyte && IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

std::u16string DecodeText(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Cp932:
        return DecodeCp932(bytes);
    case TextEncoding::Utf8:
        return DecodeUtf8(bytes);
    case TextEncoding::Utf8Bom:
        return DecodeUtf8(bytes.substr(3));
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool le = encoding == TextEncoding::Utf16LE;
        bytes.remove_prefix(2);
        std::u16string out;
        out.reserve(bytes.size() / 2 + 1);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            out += static_cast<char16_t>(le ? b[i] | b[i + 1] << 8 : b[i] << 8 | b[i + 1]);
        if (bytes.size() % 2 != 0) out += kReplacement;  // half a code unit at the end
        return out;
    }
    }
    return {};
}

std::u16string JoinLines(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') continue;
        out.append(text.substr(line_start, i - line_start));
        out += u"\r\n";
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        line_start = i + 1;
    }
    if (line_start < text.size()) {
        out.append(text.substr(line_start));
        out += u"\r\n";
    }
    return out;
}

namespace {

// Clears O_NONBLOCK, which was there only so that opening a FIFO or a device cannot wait.
bool MakeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string ReadFileBytes(const std::string& path, std::uint64_t max_bytes) {
    // A FIFO with no writer would block the open, and any other file that is not regular
    // could feed the read for good: only regular files are read.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) throw IoError(Describe("cannot open", path, errno));
    struct stat st{};
    if (::fstat(f.fd, &st) != 0) throw IoError(Describe("cannot open", path, errno));
    if (!S_ISREG(st.st_mode)) throw IoError("cannot open " + path + ": not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) throw IoError("file too large: " + path);
    if (!MakeBlocking(f.fd)) throw IoError(Describe("cannot open", path, errno));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t got = ::read(f.fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw IoError(Describe("cannot read", path, errno));
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) throw IoError("file too large: " + path);
        bytes.append(buf, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::u16string ReadTextFile(const std::string& path, std::uint64_t max_bytes) {
    const std::string bytes = ReadFileBytes(path, max_bytes);
    return JoinLines(DecodeText(bytes, DetectEncoding(bytes)));
}

// The file is opened without truncating it and cut to its new length when it is closed:
// rewriting the pages of the earlier result page in place costs a fraction of freeing them
// all first. A failed write cuts the file too, so no earlier content is left behind.
// The working files sit in a folder another user may have reached first, so the name must
// lead to a plain file of this user's alone: no symbolic link, no FIFO or device (O_NONBLOCK
// keeps a FIFO without a reader from blocking the open), nobody else's file and no second
// name of a file (a hard link). Anything else is refused untouched.
Cp932FileWriter::Cp932FileWriter(const std::string& path) : path_(path) {
    Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666)};
    if (f.fd < 0) throw IoError(Describe("cannot write", path, errno));
    struct stat st{};
    if (::fstat(f.fd, &st) != 0) throw IoError(Describe("cannot write", path, errno));
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        throw IoError("cannot write " + path + ": not a regular file of this user's own with one name");
    if (!MakeBlocking(f.fd)) throw IoError(Describe("cannot write", path, errno));
    buffer_.reserve(1 << 20);
    fd_ = f.fd;
    f.fd = -1;
}

Cp932FileWriter::~Cp932FileWriter() {
    if (fd_ >= 0) Abandon();
}

void Cp932FileWriter::Abandon() {
    (void)::ftruncate(fd_, static_cast<off_t>(written_));
    ::close(fd_);
    fd_ = -1;
}

void Cp932FileWriter::Fail(int err) {
    Abandon();
    throw IoError(Describe("cannot write", path_, err));
}

void Cp932FileWriter::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(n < 0 ? errno : EIO);
        written_ += static_cast<std::uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Cp932FileWriter::Flush() {
    WriteAll(buffer_);
    buffer_.clear();
}

void Cp932FileWriter::Put(std::u16string_view text, bool breaks) {
    if (fd_ < 0) throw IoError("cannot write " + path_ + ": file is closed");
    // Encoded in pieces so the buffer stays small for long texts.
    constexpr std::size_t kPiece = 1 << 18;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t len = std::min(kPiece, text.size() - at);
        // Neither a surrogate pair nor a CR LF is split between two pieces.
        while (at + len < text.size() && (IsHighSurrogate(text[at + len - 1]) || text[at + len - 1] == u'\r'))
            ++len;
        AppendCp932(text.substr(at, len), buffer_, breaks);
        if (buffer_.size() >= (1 << 20)) Flush();
        at += len;
    }
}

void Cp932FileWriter::Write(std::u16string_view text) { Put(text, false); }

void Cp932FileWriter::WriteEncoded(std::string_view bytes) {
    if (fd_ < 0) throw IoError("cannot write " + path_ + ": file is closed");
    Flush();
    WriteAll(bytes);
}

void Cp932FileWriter::WriteWithBreaks(std::u16string_view text) { Put(text, true); }

void Cp932FileWriter::Close() {
    if (fd_ < 0) throw IoError("cannot write " + path_ + ": file is closed");
    Flush();
    if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoError(Describe("cannot write", path_, errno));
}

}  // namespace sorina
