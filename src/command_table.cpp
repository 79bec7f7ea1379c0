/*
 * Maps command names to functions that take a record of named arguments and return a QVariant.
 * Strict readers turn a missing or wrongly typed argument into a HostError before a command does
 * any work. hostCommandTable registers the file, recent-file, data-folder, dirty-flag and exit
 * commands; each one reads its arguments with these readers and forwards to the HostApi it was
 * given.
 */
#include "src/command_table.h"

namespace qz::host {

void CommandTable::add(const QString& name, CommandFn fn) {
    // Adding a name again replaces its function but keeps its first place in names().
    if (!commands_.contains(name)) order_ << name;
    commands_.insert(name, std::move(fn));
}

QVariant CommandTable::invoke(const QString& name, const QVariantMap& args) const {
    auto it = commands_.constFind(name);
    // An unknown name is an error rather than an empty answer.
    if (it == commands_.constEnd()) throw HostError(QStringLiteral("command %1 not found").arg(name));
    return (*it)(args);
}

namespace {

[[noreturn]] void refuse(const QString& key, const QString& command, const QString& why) {
    throw HostError(QStringLiteral("invalid args `%1` for command `%2`: %3").arg(key, command, why));
}

const QVariant& requireArg(const QVariantMap& args, const QString& key, const QString& command) {
    auto it = args.constFind(key);
    // A key that is present but holds an invalid QVariant counts as missing.
    if (it == args.constEnd() || !it->isValid())
        refuse(key, command, QStringLiteral("command %1 missing required key %2").arg(command, key));
    return *it;
}

QVariant recentList(const QList<RecentFile>& list) {
    QVariantList out;
    for (const RecentFile& rf : list) out << QVariantMap{{"path", rf.path}, {"name", rf.name}};
    return out;
}

}  // namespace

QString textArg(const QVariantMap& args, const QString& key, const QString& command) {
    const QVariant& v = requireArg(args, key, command);
    // The type is checked exactly: a number is refused rather than converted to text.
    if (v.typeId() != QMetaType::QString) refuse(key, command, QStringLiteral("expected a string"));
    return v.toString();
}

bool boolArg(const QVariantMap& args, const QString& key, const QString& command) {
    const QVariant& v = requireArg(args, key, command);
    if (v.typeId() != QMetaType::Bool) refuse(key, command, QStringLiteral("expected a boolean"));
    return v.toBool();
}

quint64 unsignedArg(const QVariantMap& args, const QString& key, const QString& command) {
    const QVariant& v = requireArg(args, key, command);
    switch (v.typeId()) {
        // Signed values pass only when not negative: -1 is refused, and 5 gives 5.
        case QMetaType::Int:
        case QMetaType::LongLong:
            if (v.toLongLong() < 0) break;
            return static_cast<quint64>(v.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toULongLong();
        default: break;
    }
    refuse(key, command, QStringLiteral("expected an unsigned integer"));
}

QByteArray bytesArg(const QVariantMap& args, const QString& key, const QString& command) {
    const QVariant& v = requireArg(args, key, command);
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    if (v.typeId() == QMetaType::QVariantList) {
        QByteArray out;
        for (const QVariant& b : v.toList()) {
            bool ok = false;
            const int n = b.toInt(&ok);
            // toInt alone would accept "12" or true, so strings and booleans are refused by type;
            // 256 or -1 fail the range check.
            if (!ok || n < 0 || n > 255 || b.typeId() == QMetaType::QString || b.typeId() == QMetaType::Bool)
                refuse(key, command, QStringLiteral("expected a list of numbers 0-255"));
            out.append(static_cast<char>(n));
        }
        return out;
    }
    refuse(key, command, QStringLiteral("expected a byte array"));
}

CommandTable hostCommandTable(HostApi& host) {
    CommandTable t;
    // The commands hold a plain pointer, so `host` must outlive the table.
    HostApi* h = &host;
    t.add("read_file_bytes", [h](const QVariantMap& a) {
        return QVariant(h->read_file_bytes(textArg(a, "path", "read_file_bytes")));
    });
    t.add("write_file_bytes", [h](const QVariantMap& a) {
        // Arguments are read in order, so a bad path is reported before a bad contents argument.
        const QString path = textArg(a, "path", "write_file_bytes");
        h->write_file_bytes(path, bytesArg(a, "contents", "write_file_bytes"));
        return QVariant();
    });
    t.add("file_stat", [h](const QVariantMap& a) {
        const auto st = h->file_stat(textArg(a, "path", "file_stat"));
        // When the host gives no stat, the answer is a null QVariant.
        if (!st) return QVariant();
        // size is wrapped as quint64 so it is not narrowed on the way into the map.
        return QVariant(QVariantMap{{"mtime_ms", st->mtime_ms}, {"size", QVariant::fromValue<quint64>(st->size)}});
    });
    t.add("read_file_if_exists", [h](const QVariantMap& a) {
        const auto bytes = h->read_file_if_exists(textArg(a, "path", "read_file_if_exists"));
        // A nullopt from the host becomes a null QVariant, which stays distinct from empty bytes.
        return bytes ? QVariant(*bytes) : QVariant();
    });
    t.add("remove_file_quiet", [h](const QVariantMap& a) {
        h->remove_file_quiet(textArg(a, "path", "remove_file_quiet"));
        return QVariant();
    });
    t.add("list_files_ext", [h](const QVariantMap& a) {
        const QString cmd = "list_files_ext";
        const QString root = textArg(a, "root", cmd), ext = textArg(a, "ext", cmd);
        const bool recursive = boolArg(a, "recursive", cmd);
        return QVariant(h->list_files_ext(root, ext, recursive, unsignedArg(a, "limit", cmd)));
    });
    t.add("qz_apps_default_roots", [h](const QVariantMap&) { return QVariant(h->qz_apps_default_roots()); });
    t.add("add_recent_file", [h](const QVariantMap& a) {
        return recentList(h->add_recent_file(textArg(a, "path", "add_recent_file")));
    });
    t.add("get_recent_files", [h](const QVariantMap&) { return recentList(h->get_recent_files()); });
    t.add("app_data_file", [h](const QVariantMap& a) {
        return QVariant(h->app_data_file(textArg(a, "name", "app_data_file")));
    });
    t.add("set_document_dirty", [h](const QVariantMap& a) {
        h->set_document_dirty(boolArg(a, "dirty", "set_document_dirty"));
        return QVariant();
    });
    t.add("permit_exit", [h](const QVariantMap&) {
        h->permit_exit();
        return QVariant();
    });
    t.add("allow_app_exit", [h](const QVariantMap&) {
        h->allow_app_exit();
        return QVariant();
    });
    return t;
}

}  // namespace qz::host
