// The few pages a browser sees: sign in to an app, register a passkey, and
// the errors. Plain server-rendered HTML; the passkey steps run in a small
// inline script allowed by a per-page nonce.
#pragma once

#include <QString>

namespace qz::service::pages {

struct Page {
    QString html;
    QString nonce;   // goes into the Content-Security-Policy header
};

Page authorize(const QString& appName, const QString& device, const QString& rawQuery);
Page enrol(const QString& userName);
Page message(const QString& heading, const QString& text);
// The account page: signed out, a passkey sign-in; signed in, the account and its sync.
Page home();
Page account(const QString& displayName, const QString& name, bool syncSetUp);

}  // namespace qz::service::pages
