// The two web page commands (fetch a page, translate its source, show it with a base address)
// and the web page writer.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "web/inet.h"
#include "engine/kana.h"

namespace sorina::web {

// What a web command needs of the main window. frmMain implements it; tests use fakes.
class WebCommandHost {
public:
    virtual ~WebCommandHost() = default;
    virtual void Beep() = 0;
    // A modal input box; an empty string when cancelled.
    virtual QString InputBox(const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
    // A modal message box with an OK button; style 0, 16, 48 or 64.
    virtual void MessageBox(const QString& text, int style, const QString& title) = 0;
    // Locks or unlocks the menus while a fetch is waiting for its document.
    virtual void SetFetchLock(bool locked) = 0;
    // Replaces the text of txtS.
    virtual void SetSourceText(const QString& text) = 0;
    // Runs TranslateAtoJ or TranslateJtoA on the window; throws when the run fails.
    virtual void Translate(Direction direction) = 0;
    // Navigate2 of WB with a local path.
    virtual void Navigate2(const QString& path) = 0;
    // Sets blnTranslated.
    virtual void SetTranslated() = 0;
    // The folder that holds the working files, without a trailing separator.
    virtual QString AppFolder() = 0;
};

inline constexpr std::string_view kWebPageName = "/web.html";

// The address first offered by the prompt, fixed when the program is built.
QString WebDefaultAddress();

// The click handler of mnuWEBAtoJ (Direction::AtoJ) or mnuWEBJtoA (Direction::JtoA).
// Every failure after the prompt ends in the beep and a message box; nothing is thrown,
// except that a window closing under the fetch or the run ends the command without a word.
void RunWebCommand(WebCommandHost& host, Direction direction, const FetchOptions& options = {});

// Writes strResult to web.html in appFolder with the base tag for address put in place of
// every <head>, unless the page already has a <base href=. Throws only if the file cannot be opened.
void WriteWebPage(const std::string& appFolder, std::u16string_view address);

}  // namespace sorina::web
