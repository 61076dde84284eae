// The HTTP client over Qt Network, built as a module of its own
// (libkestrel_network.so) that platform/http_get.cpp loads at the first
// request: a program that asks no server never loads Qt Network and the
// libraries under it. Only Qt Core and Qt Network are linked here.
#include "platform/http_get.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace kestrel {

HttpResponse NetworkHttpGet(const HttpRequest& request);

namespace {

struct Hop {
    int status = 0;
    QByteArray body;
    QUrl location;
    QString retryAfter;
    bool timedOut = false;
    bool tooLarge = false;
    QString error;
};

Hop fetchOnce(QNetworkAccessManager& manager, const HttpRequest& request, const QUrl& url, std::chrono::milliseconds left)
{
    QNetworkRequest r(url);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!request.accept.isEmpty())
        r.setRawHeader("Accept", request.accept);
    r.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Kestrel Analyser"));
    std::unique_ptr<QNetworkReply> reply(manager.get(r));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    Hop hop;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        hop.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (reply->bytesAvailable() + hop.body.size() > request.maxBodyBytes) {
            hop.tooLarge = true;
            reply->abort();
            return;
        }
        hop.body += reply->readAll();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(std::max<std::chrono::milliseconds>(left, std::chrono::milliseconds(1)));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    if (!hop.tooLarge && !hop.timedOut)
        hop.body += reply->readAll();
    hop.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    hop.location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    hop.retryAfter = QString::fromLatin1(reply->rawHeader("Retry-After")).trimmed();
    if (hop.timedOut)
        hop.error = QStringLiteral("no answer within %1 s").arg(double(request.timeout.count()) / 1000.0);
    else if (hop.tooLarge)
        hop.error = QStringLiteral("the answer is larger than %1 bytes").arg(request.maxBodyBytes);
    else if (hop.status == 0)
        hop.error = reply->errorString();
    return hop;
}

} // namespace

HttpResponse NetworkHttpGet(const HttpRequest& request)
{
    HttpResponse response;
    QNetworkAccessManager manager;
    // The system's proxy settings are not asked: the look-up goes where the
    // program says (a loopback test server must not be sent to a proxy).
    manager.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer clock;
    clock.start();
    QUrl url = request.url;
    for (int hops = 0;; ++hops) {
        const auto left = request.timeout - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0) {
            response.timedOut = true;
            response.error = QStringLiteral("no answer within %1 s").arg(double(request.timeout.count()) / 1000.0);
            return response;
        }
        const Hop hop = fetchOnce(manager, request, url, left);
        response.finalUrl = url;
        if (!hop.error.isEmpty()) {
            response.timedOut = hop.timedOut;
            response.answered = response.answered || hop.tooLarge;
            response.error = hop.error;
            return response;
        }
        response.answered = true;
        const bool redirect = hop.status == 301 || hop.status == 302 || hop.status == 303 || hop.status == 307 || hop.status == 308;
        if (redirect && hop.location.isValid()) {
            const QUrl to = url.resolved(hop.location);
            if (hops >= request.maxRedirects) {
                response.error = QStringLiteral("too many redirects");
                return response;
            }
            if (!request.redirectAllowed || !request.redirectAllowed(to)) {
                response.error = QStringLiteral("a redirect to %1 was not followed").arg(to.toString());
                return response;
            }
            url = to;
            continue;
        }
        response.status = hop.status;
        response.body = hop.body;
        response.retryAfter = hop.retryAfter;
        return response;
    }
}

} // namespace kestrel

// The one entry point, looked up by name (platform/http_get.cpp).
extern "C" Q_DECL_EXPORT void* kestrel_network_http_get()
{
    return reinterpret_cast<void*>(&kestrel::NetworkHttpGet);
}
