// The end-to-end encrypted settings calls: one vault per account and one
// settings box per app. The service keeps what it is sent as opaque data.
#pragma once

#include <QJsonObject>

#include "service/reply.h"
#include "service/store.h"

namespace qz::service {

Reply getVault(Store& store, const TokenGrant& grant);
Reply putVault(Store& store, const TokenGrant& grant, const QJsonObject& body, qint64 now);
Reply deleteVault(Store& store, const TokenGrant& grant);
Reply getSettings(Store& store, const TokenGrant& grant, const QString& appId);
Reply putSettings(Store& store, const TokenGrant& grant, const QString& appId, const QJsonObject& body, qint64 now);

}  // namespace qz::service
