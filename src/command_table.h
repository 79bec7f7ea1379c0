// The host commands by name, as the view's bridge calls them: a record of
// named arguments in, an answer or an error text out. The same commands are
// reachable as typed calls through HostApi; this table is for callers that
// hold a command name and its arguments (and the account commands register
// themselves here when they exist).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "window/host/host_api.h"

namespace qz::host {

using CommandFn = std::function<QVariant(const QVariantMap& args)>;

class CommandTable {
public:
    void add(const QString& name, CommandFn fn);
    // Throws HostError: the command's own error, a refused argument, or an unknown name.
    QVariant invoke(const QString& name, const QVariantMap& args) const;
    QStringList names() const { return order_; }

private:
    QHash<QString, CommandFn> commands_;
    QStringList order_;
};

// Argument readers; a missing argument or one of the wrong type is refused
// before the command runs, naming the argument and the command.
QString textArg(const QVariantMap& args, const QString& key, const QString& command);
bool boolArg(const QVariantMap& args, const QString& key, const QString& command);
quint64 unsignedArg(const QVariantMap& args, const QString& key, const QString& command);
// A byte buffer, or a list of numbers 0–255.
QByteArray bytesArg(const QVariantMap& args, const QString& key, const QString& command);

// The file, recent-files, data-folder and exit commands over `host`.
CommandTable hostCommandTable(HostApi& host);

}  // namespace qz::host
