#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace kestrel {

// One HTTP GET, waited for with a local event loop (the windows repaint
// meanwhile; the caller sets the busy state so that no command runs in the
// middle). Redirects are followed by the caller's rule, never blindly.
struct HttpRequest {
    QUrl url;
    QByteArray accept;                       // the Accept header
    std::chrono::milliseconds timeout{5000}; // the whole exchange, redirects included
    int maxRedirects = 5;
    // Whether a redirect to `to` may be followed; empty: none is.
    std::function<bool(const QUrl& to)> redirectAllowed;
    qint64 maxBodyBytes = 4 * 1024 * 1024;   // a larger answer fails
};

struct HttpResponse {
    int status = 0;          // 0 when no answer came (see error)
    QByteArray body;
    QUrl finalUrl;           // after the redirects followed
    QString retryAfter;      // the Retry-After header, as sent
    bool timedOut = false;
    // Whether any server answered at all (a redirect not followed or an
    // answer too large was one); false for a time-out or no connection.
    bool answered = false;
    QString error;           // empty when an answer came, whatever its status
};

// Qt Network is loaded for the first request only (the module
// libkestrel_network.so beside the program or in its library folder); when
// it cannot be, the response says so in `error`.
HttpResponse HttpGet(const HttpRequest& request);

// What the module hands out.
using HttpGetFunction = HttpResponse (*)(const HttpRequest& request);

} // namespace kestrel
