// The benchmark corpus (Japanese running text, read once from the file bench/make_corpus.py
// made) and a window that does nothing, for timing the engine alone.
#pragma once

#include <string>

#include "engine/result_page.h"
#include "engine/run.h"

namespace sorina::bench {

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

// The text of $SORINA_CORPUS (UTF-8), cut or repeated to `chars` characters.
const std::u16string& Corpus(std::size_t chars);

}  // namespace sorina::bench
