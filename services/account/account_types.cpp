/*
 * Converts the account secret to and from the compact JSON text kept in the keychain, writing the
 * vault key and id only when set and reading them back only when they are strings.
 */
#include "services/account/account_types.h"

#include <QJsonDocument>

namespace qz {

QString AccountSecret::toJson() const {
    QJsonObject o{{"refreshToken", refreshToken}, {"displayName", displayName}, {"userId", userId}};
    if (vaultKey) o["vaultKey"] = *vaultKey;
    if (vaultId) o["vaultId"] = *vaultId;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<AccountSecret> AccountSecret::fromJson(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // A missing or non-string refresh token rejects the whole text, while an absent display name
    // or user id just reads as an empty string.
    if (!o.value("refreshToken").isString()) return std::nullopt;
    AccountSecret s;
    s.refreshToken = o.value("refreshToken").toString();
    s.displayName = o.value("displayName").toString();
    s.userId = o.value("userId").toString();
    if (o.value("vaultKey").isString()) s.vaultKey = o.value("vaultKey").toString();
    if (o.value("vaultId").isString()) s.vaultId = o.value("vaultId").toString();
    return s;
}

}  // namespace qz
