#include "web/web_commands.h"

#include <QFile>
#include <exception>

#include "engine/run.h"
#include "engine/textfile.h"
#include "web/qt_text.h"

#ifndef SORINA_WEB_DEFAULT_URL
#error "SORINA_WEB_DEFAULT_URL must be set by the build"
#endif

namespace sorina::web {

namespace {

constexpr std::u16string_view kPrompt = u"翻訳するページのアドレスを入力してください";
constexpr std::u16string_view kPromptTitle = u"WEBページの翻訳";
constexpr std::u16string_view kTooLarge = u"HTMLのサイズが大きすぎます";
constexpr std::u16string_view kTooLargeTitle = u"over 64k error";
constexpr std::u16string_view kInvalidUrl = u"無効なURLです";
constexpr std::u16string_view kInvalidUrlTitle = u"error";
constexpr int kStyleInformation = 64;
constexpr int kStyleExclamation = 48;

// The menus stay locked while the fetch waits, whichever way it ends.
class FetchLock {
public:
    explicit FetchLock(WebCommandHost& host) : host_(host) { host_.SetFetchLock(true); }
    ~FetchLock() {
        try {
            host_.SetFetchLock(false);
        } catch (const std::exception&) {
        }
    }
    FetchLock(const FetchLock&) = delete;
    FetchLock& operator=(const FetchLock&) = delete;

private:
    WebCommandHost& host_;
};

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

// Where lower-case ASCII pattern occurs in text from position from on, letter case aside.
// Only ASCII letters fold: a tag is only a tag in ASCII.
std::size_t FindNoCase(std::u16string_view text, std::u16string_view pattern, std::size_t from) {
    if (pattern.size() > text.size()) return std::u16string_view::npos;
    for (std::size_t at = from; at + pattern.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < pattern.size() && AsciiLower(text[at + i]) == pattern[i]) ++i;
        if (i == pattern.size()) return at;
    }
    return std::u16string_view::npos;
}

std::u16string ReplaceNoCase(std::u16string_view text, std::u16string_view pattern, std::u16string_view replacement) {
    std::u16string out;
    std::size_t from = 0;
    for (std::size_t at; (at = FindNoCase(text, pattern, from)) != std::u16string_view::npos;
         from = at + pattern.size()) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

QString WebDefaultAddress() { return FromU16(SORINA_WEB_DEFAULT_URL); }

void RunWebCommand(WebCommandHost& host, Direction direction, const FetchOptions& options) {
    host.Beep();
    const QString address = host.InputBox(FromU16(kPrompt), FromU16(kPromptTitle), WebDefaultAddress());
    try {
        QString document;
        {
            FetchLock lock(host);
            document = Inet(options).OpenURL(address);
        }
        host.SetSourceText(document);
        host.Translate(direction);
        const QString folder = host.AppFolder();
        WriteWebPage(QFile::encodeName(folder).toStdString(), U16View(address));
        host.ShowPage(folder + QString::fromLatin1(kWebPageName.data(), static_cast<qsizetype>(kWebPageName.size())));
        host.SetTranslated();
    } catch (const ProgramClosing&) {
        // The window has closed; the program is ending and nobody is left to tell.
    } catch (...) {
        host.Beep();
        if (!address.isEmpty())
            host.MessageBox(FromU16(kTooLarge), kStyleInformation, FromU16(kTooLargeTitle));
        else
            host.MessageBox(FromU16(kInvalidUrl), kStyleExclamation, FromU16(kInvalidUrlTitle));
    }
}

void WriteWebPage(const std::string& appFolder, std::u16string_view address) {
    Cp932FileWriter file(appFolder + std::string(kWebPageName));

    // From here on a failing step is passed over: the page is shown as far as it got written.
    try {
        if (FindNoCase(strResult, u"<base href=", 0) != std::u16string_view::npos) {
            file.Write(strResult);
        } else {
            std::u16string tag = u"<head><base href=";
            tag.append(strDQ).append(address).append(u"/").append(strDQ).append(u">");
            file.Write(ReplaceNoCase(strResult, u"<head>", tag));
        }
    } catch (const std::exception&) {
    }
    try {
        file.Write(u"\r\n");
    } catch (const std::exception&) {
    }
    // The writer holds the text until it closes, so a failure here is still one of writing.
    try {
        file.Close();
    } catch (const IoError&) {
    }
}

}  // namespace sorina::web
