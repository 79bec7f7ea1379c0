// The one-shot loopback listener that receives the browser's redirect at the
// end of a sign-in: http://127.0.0.1:{port}/callback?code=…&state=…
// It answers only GET /callback, keeps only `code`, `state` and `error`, and
// ends with the first such request or at its deadline (600 seconds).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qz::host {

// The kept query of a request head when it is `GET /callback…`; nothing
// when the request is for anything else (it then gets an empty 404).
std::optional<QVariantMap> callbackQuery(const QByteArray& requestHead);
// The page the browser shows once the app has its answer: no script, and
// nothing taken from the request.
QByteArray callbackAnswer();

class LoopbackListener : public QObject {
    Q_OBJECT
public:
    static constexpr int kDeadlineMs = 600'000;
    static constexpr int kReceiveTimeoutMs = 5'000;
    static constexpr int kHeadLimit = 8192;

    // `emitCallback` receives the `qz-account-callback` payload: `port` and
    // the kept keys, or `error` "timeout". Throws HostError when the socket
    // cannot be opened. The listener deletes itself when done.
    LoopbackListener(std::function<void(QVariantMap)> emitCallback, int deadlineMs = kDeadlineMs,
                     QObject* parent = nullptr);
    quint16 port() const { return server_.serverPort(); }

private:
    void accept();
    void finish(QVariantMap payload);

    std::function<void(QVariantMap)> emitCallback_;
    QTcpServer server_;
    QTimer deadline_;
    bool done_ = false;
};

}  // namespace qz::host
