// The two web page commands (fetch a page, translate its source, show it with a base address)
// and the web page writer.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "engine/kana.h"
#include "web/inet.h"

namespace sorina::web {

// What a web command needs of the window it runs in. The window implements it; tests use fakes.
class WebCommandHost {
public:
    virtual ~WebCommandHost() = default;
    virtual void Beep() = 0;
    // Asks the user for a line of text in a modal prompt; an empty string when cancelled.
    virtual QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // Tells the user something in a modal message with an OK button; style 0, 16, 48 or 64.
    virtual void MessageBox(const QString& text, int style, const QString& title) = 0;
    // Keeps the user from starting another command, or lets them again, while a fetch waits
    // for its document.
    virtual void SetFetchLock(bool locked) = 0;
    // Replaces the source text, the text a translation run reads.
    virtual void SetSourceText(const QString& text) = 0;
    // Translates the source text in the direction given and writes the result page; throws
    // when the run fails.
    virtual void Translate(Direction direction) = 0;
    // Shows the local page at path in the result view.
    virtual void ShowPage(const QString& path) = 0;
    // Records that a translation succeeded, so that it can be saved and copied.
    virtual void SetTranslated() = 0;
    // The folder that holds the working files, without a trailing separator.
    virtual QString AppFolder() = 0;
};

inline constexpr std::string_view kWebPageName = "/web.html";

// The address first offered by the prompt, fixed when the program is built.
QString WebDefaultAddress();

// The web page command in either direction: asks for an address, fetches the page, puts its
// source in the source text, translates it and shows it with its base address. Every failure after the prompt ends in
// the beep and a message box; nothing is thrown, except that a window closing under the fetch or the run ends the
// command without a word.
void RunWebCommand(WebCommandHost& host, Direction direction, const FetchOptions& options = {});

// Writes strResult to web.html in appFolder with the base tag for address put in place of
// every <head>, unless the page already has a <base href=. Throws only if the file cannot be opened.
void WriteWebPage(const std::string& appFolder, std::u16string_view address);

}  // namespace sorina::web
