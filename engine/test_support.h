// Fakes and helpers shared by the engine tests.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/text/utf.h"
#include "engine/textfile.h"

namespace sorina::testing {

inline std::string Utf8(std::u16string_view s) { return text::EncodeUtf8(s); }
inline std::u16string Utf16(std::string_view s) { return text::DecodeUtf8(s); }

// Bytes as hex pairs, so that a failing comparison shows which byte differs.
inline std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

// Code points, for messages about single characters.
inline std::string CodePoints(std::u16string_view s) {
    std::ostringstream out;
    for (char16_t c : s) out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c) << ' ';
    return out.str();
}

// Code page 932 bytes straight from iconv, independent of the engine's tables.
inline std::string IconvCp932(std::u16string_view text) {
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    std::string in;
    for (char16_t c : text) {
        in += static_cast<char>(c & 0xFF);
        in += static_cast<char>(c >> 8);
    }
    std::string out(in.size() * 2 + 16, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t left = in.size(), room = out.size();
    const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    EXPECT_NE(rc, static_cast<std::size_t>(-1)) << "iconv cannot encode " << Utf8(text);
    out.resize(out.size() - room);
    return out;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sorina-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A window that records what the engine does to it, in order.
class FakeWindow : public WindowAccess {
public:
    explicit FakeWindow(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::u16string source;
    std::u16string page_template = ResultPageTemplate();
    bool minimized = false;
    std::vector<std::string> log;  // "lock Honyaku", "unlock Source", "title", "pump", "beep"
    std::vector<std::u16string> titles;
    int pumps = 0;
    int beeps = 0;
    std::function<void()> on_pump;
    std::function<void(Lockable, bool)> on_enabled;
    std::chrono::microseconds title_delay{0};

    std::u16string_view SourceText() override { return source; }
    void SetEnabled(Lockable control, bool enabled) override {
        static const char* names[] = {"Honyaku", "PrintTo", "Source"};
        log.push_back(std::string(enabled ? "unlock " : "lock ") + names[static_cast<int>(control)]);
        if (on_enabled) on_enabled(control, enabled);
    }
    void SetTitle(std::u16string_view title) override {
        log.push_back("title");
        titles.emplace_back(title);
        if (title_delay.count() > 0) std::this_thread::sleep_for(title_delay);
    }
    bool IsMinimized() override { return minimized; }
    void ProcessEvents() override {
        log.push_back("pump");
        ++pumps;
        if (on_pump) on_pump();
    }
    std::u16string PageTemplate() override { return page_template; }
    void Beep() override {
        log.push_back("beep");
        ++beeps;
    }
    std::string AppFolder() override { return folder_.string(); }

    std::filesystem::path PagePath() const { return folder_ / "temp.html"; }

private:
    std::filesystem::path folder_;
};

// Gives the scripted times in turn, then keeps giving the last.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::vector<LocalSeconds> times) : times_(std::move(times)) {}
    LocalSeconds Now() const override {
        const LocalSeconds t = times_[std::min(next_, times_.size() - 1)];
        ++next_;
        return t;
    }

private:
    std::vector<LocalSeconds> times_;
    mutable std::size_t next_ = 0;
};

// Local seconds of a date and time.
inline LocalSeconds At(int year, unsigned month, unsigned day, int h, int m, int s) {
    using namespace std::chrono;
    const sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    return d.time_since_epoch().count() * 86400LL + h * 3600 + m * 60 + s;
}

}  // namespace sorina::testing
