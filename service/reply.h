// One HTTP answer as the handlers build it, before it becomes a response.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include "service/pages.h"

namespace qz::service {

// Holds the status, content type, body and extra headers that toResponse or rawResponse turn into
// the HTTP answer.
struct Reply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // JSON answers are compact and marked no-store, so browsers and proxies keep no copy of them.
    static Reply json(const QJsonObject& o, int status = 200) {
        return {status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {{"Cache-Control", "no-store"}}};
    }
    static Reply error(int status, const QString& text) { return json({{"error", text}}, status); }
    // The empty content type makes toResponse build a status-only response.
    static Reply empty(int status = 204) { return {status, {}, {}, {}}; }
    static Reply page(const pages::Page& p, int status = 200) {
        // The policy lets scripts run only with this page's nonce and allows inline styles and
        // requests to the page's own origin. It forbids framing through both CSP and
        // X-Frame-Options.
        return {status, "text/html; charset=utf-8", p.html.toUtf8(),
                {{"Cache-Control", "no-store"},
                 {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; connect-src 'self'; "
                                             "script-src 'nonce-" + p.nonce.toLatin1() + "'; frame-ancestors 'none'"},
                 {"X-Frame-Options", "DENY"},
                 {"Referrer-Policy", "no-referrer"}}};
    }
    static Reply redirect(const QString& url) {
        return {302, "text/plain", {}, {{"Location", url.toUtf8()}, {"Cache-Control", "no-store"}}};
    }
};

}  // namespace qz::service
