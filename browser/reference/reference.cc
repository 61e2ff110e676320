// What the window gives for a text, for the browser edition's tests to compare the page with,
// through the same engine calls and window functions as the window itself:
//   page jtoa|atoj SOURCE FOLDER     temp.html of a run over SOURCE, written in FOLDER, and
//                                    the run's result beside it in result.txt
//   report SOURCE RESULT SECONDS OUT the text report's bytes, at a local time in seconds
//   open FILE OUT                    an opened file's text; prints its encoding and bad bytes
//   bench-map jtoa|atoj SOURCE       prints the milliseconds the engine takes to map SOURCE
// SOURCE, RESULT and the text in OUT are UTF-16LE, as the window's box holds text.
#include <QLocale>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/quiet_window.h"
#include "engine/result_page.h"
#include "engine/run.h"
#include "engine/textfile.h"
#include "web/qt_text.h"
#include "window/report.h"
#include "window/translation_run.h"

namespace {

using namespace sorina;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::u16string ReadUtf16(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return text;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

int Main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "page" && argc == 5) {
        const std::u16string source = ReadUtf16(argv[3]);
        QuietWindow window(source, argv[4]);
        window::RunTranslation(std::string(argv[2]) == "jtoa" ? Direction::JtoA : Direction::AtoJ, window,
                               SystemClock());
        std::string bytes;
        for (const char16_t c : strResult) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        WriteAll(std::string(argv[4]) + "/result.txt", bytes);
        return 0;
    }
    if (command == "report" && argc == 6) {
        const QString time = window::FormatReportTime(window::LocalDateTime(std::stoll(argv[4])),
                                                      QLocale(QLocale::Japanese, QLocale::Japan));
        const QByteArray bytes =
            window::EncodeReport(window::ComposeReport(FromU16(ReadUtf16(argv[2])), FromU16(ReadUtf16(argv[3])), time));
        WriteAll(argv[5], bytes.toStdString());
        return 0;
    }
    if (command == "open" && argc == 4) {
        const LoadedText loaded = LoadTextFile(argv[2]);
        std::string bytes;
        for (const char16_t c : loaded.text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        WriteAll(argv[3], bytes);
        std::cout << text::EncodingName(loaded.encoding) << "\t" << loaded.bad_bytes << "\n";
        return 0;
    }
    if (command == "bench-map" && argc == 4) {
        const std::u16string source = ReadUtf16(argv[3]);
        std::u16string out(source.size(), u'\0');
        double best = 1e300;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            MapCharsJoiningMarks(std::string(argv[2]) == "jtoa" ? Direction::JtoA : Direction::AtoJ, source, 0,
                                 source.size(), out.data(), 0);
            best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::cout << best << "\n";
        return 0;
    }
    std::cerr << "usage: sorina-browser-reference page jtoa|atoj SOURCE FOLDER | report SOURCE RESULT SECONDS OUT"
                 " | open FILE OUT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "sorina-browser-reference: " << e.what() << "\n";
        return 1;
    }
}
