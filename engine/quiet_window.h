// A window that shows nothing and takes no input, with the real page template: for writing a
// result page, or timing a run, without a window.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/result_page.h"
#include "engine/window_access.h"

namespace sorina {

class QuietWindow final : public WindowAccess {
public:
    QuietWindow(std::u16string_view text, std::string folder) : text_(text), folder_(std::move(folder)) {}
    std::u16string_view SourceText() override { return text_; }
    void SetEnabled(Lockable, bool) override {}
    void SetTitle(std::u16string_view) override {}
    bool IsMinimized() override { return false; }
    void ProcessEvents() override {}
    std::u16string PageTemplate() override { return ResultPageTemplate(); }
    void Beep() override {}
    std::string AppFolder() override { return folder_; }

private:
    std::u16string_view text_;
    std::string folder_;
};

}  // namespace sorina
