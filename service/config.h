// What one running service is told at start: where it listens and keeps its
// data, the address users reach it by, and the lifetimes and limits it keeps.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <functional>

namespace qz::service {

// Milliseconds since the epoch; tests give the service a clock they move.
using Clock = std::function<qint64()>;
qint64 systemClock();

struct ServiceConfig {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8787;                  // 0 lets the system pick a free port
    QString dataDir;
    QUrl publicUrl;                       // empty: http://ADDRESS:PORT of the listener
    QString tlsCert, tlsKey;              // PEM files; both or neither

    qint64 accessTokenSeconds = 3600;
    qint64 codeSeconds = 60;
    qint64 challengeSeconds = 300;        // a passkey ceremony must finish within this
    qint64 enrolSeconds = 24 * 3600;
    qint64 refreshIdleDays = 90;          // a refresh token unused this long is dead
    int botCallTimeoutMs = 30'000;
    int relaySweepMs = 5'000;             // how often expired relay connections are looked for
    int signInAttemptsPerWindow = 60;     // per address
    qint64 signInWindowSeconds = 600;
    int relayConnectionsPerUser = 16;
    qint64 settingsBodyLimit = 1 << 20;
    qint64 relayFrameLimit = 4 << 20;
    qint64 requestBodyLimit = 4 << 20;
    Clock clock = systemClock;
};

}  // namespace qz::service
