/*
 * Looks up messages through gettext and fills values into them. The first lookup binds the domain
 * to a catalogue folder, found from the running executable's own path or else the one compiled in.
 * Filling goes through the same lookup, so it needs no setup call before it.
 */
#include "engine/messages.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace sorina {

namespace {

constexpr const char* kDomain = "sorina";

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string CatalogueFolder() {
    // A catalogue every build has tells the folder of them all.
    const std::string probe = "/" SORINA_FIRST_LANGUAGE "/LC_MESSAGES/sorina.mo";
    std::string exe(4096, '\0');
    // readlink writes no terminator and returns the byte count, so the string is cut to n; on
    // failure (-1) the build folder is used.
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n > 0) {
        exe.resize(static_cast<std::size_t>(n));
        const std::string installed = exe.substr(0, exe.rfind('/')) + "/../" SORINA_LOCALE_INSTALLED;
        if (IsFile(installed + probe)) return installed;
    }
    return SORINA_LOCALE_BUILT;
}

const char* _(const char* english) {
    static std::once_flag once;
    std::call_once(once, [] {
        ::bindtextdomain(kDomain, CatalogueFolder().c_str());
        // The messages go out as the rest of the output does, and into Qt as UTF-8.
        ::bind_textdomain_codeset(kDomain, "UTF-8");
    });
    return ::dgettext(kDomain, english);
}

std::string Fill(const char* english, std::initializer_list<std::string_view> values) {
    const std::string_view text = _(english);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // %1 takes the first value; %10 reads as %1 and a 0. A placeholder without a value stays
        // as written, and inserted text is not searched again.
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t at = static_cast<std::size_t>(text[i + 1] - '1');
            if (at < values.size()) {
                out += values.begin()[at];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace sorina
