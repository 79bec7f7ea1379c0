// Desktop open requests on this platform: file arguments on the command line,
// and a second launch handing its arguments to the running instance over a
// per-user local socket (so the file manager opens workbooks in the running
// program rather than a second copy).
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace qz::host {

// Command-line arguments to absolute file paths: plain paths are taken
// relative to `cwd`, file URLs are converted, other URLs are dropped.
QStringList pathsFromArguments(const QStringList& args, const QString& cwd);
// Removes `--name VALUE` or `--name=VALUE` from `args` and answers the value.
std::optional<QString> takeOption(QStringList& args, const QString& name);

// The socket's name for this user: in the private runtime folder when there is one.
QString singleInstanceSocketName();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Gives `paths` to a running instance; false when none is running.
    bool handOver(const QStringList& paths, int timeoutMs = 1000);
    // Becomes the running instance; false when the socket cannot be made.
    bool listen();
    // Stops being the running instance (a relaunch takes over).
    void close() { server_.close(); }

    // Hand-over messages are small; anything bigger is not one.
    static constexpr qint64 kMaxMessageBytes = 1 << 20;
    static QByteArray encode(const QStringList& paths);
    // Nothing unless the message is a JSON list of texts.
    static std::optional<QStringList> decode(const QByteArray& message);

signals:
    // Another launch asked to open `paths` (possibly none: it only wants the window).
    void pathsReceived(const QStringList& paths);

private:
    QString name_;
    QLocalServer server_;
};

}  // namespace qz::host
