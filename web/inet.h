// Inet: fetches a whole web page by its address and gives it back as text.
#pragma once

#include <QString>
#include <chrono>
#include <stdexcept>

namespace sorina::web {

struct FetchOptions {
    // The fetch fails when nothing has arrived for this long.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
    // The fetch fails when the document, redirects and all, is not whole after this long,
    // however steadily it keeps arriving.
    std::chrono::milliseconds deadline = std::chrono::seconds(120);
    // The largest document accepted, in bytes as they arrive (none compressed is asked for).
    qint64 maxBytes = qint64{64} << 20;
    // Redirects followed before the fetch fails.
    int maxRedirects = 10;
};

// Any fetch that does not give a whole document; what() says why.
class FetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Inet {
public:
    explicit Inet(FetchOptions options = {}) : options_(options) {}

    // The document behind an http or https address, decoded by its declared charset
    // (code page 932 when it declares none). Waits in a local event loop, so the window
    // keeps repainting meanwhile. Throws FetchError for anything short of a whole document
    // with a success status; throws ProgramClosing when the application is told to quit
    // while waiting.
    QString OpenURL(const QString& address);

private:
    FetchOptions options_;
};

}  // namespace sorina::web
