/*
 * Carries out the administrator's command-line verbs directly against the store in the configured
 * data folder. runAdmin matches the topic, the verb and the argument count, looks users up by
 * name, changes the store and prints a result. Enrolment links and bot tokens are both fresh
 * random secrets: only their hash is saved, and the plain text is printed once and cannot be
 * recovered later. Success answers 0, a failed lookup or store error answers 1, and a command of
 * the wrong shape prints usage and answers 2.
 */
#include "service/admin.h"

#include <QDateTime>

#include "service/encoding.h"
#include "service/service.h"
#include "service/store.h"

namespace qz::service {
namespace {

// Formats epoch milliseconds in local time to the minute, so seconds are dropped: a link expiring
// at 10:15:42 shows 10:15.
QString when(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy-MM-dd HH:mm"); }

// Replaces whatever enrolment the store holds for this user with a new one, so only the last
// printed link is usable. Example: enrolSeconds 86400 gives expires = now + 86,400,000 ms.
void printEnrolLink(Store& store, const User& user, const ServiceConfig& config, QTextStream& out) {
    const QString token = newToken();
    const qint64 expires = config.clock() + config.enrolSeconds * 1000;
    store.setEnrolment(user.id, tokenHash(token), expires);
    // Stripping the trailing slash keeps the join with "/app/enrol" from producing a double slash.
    const QString base = effectivePublicUrl(config, config.port).toString(QUrl::StripTrailingSlash);
    out << "Enrolment link for " << user.name << " (valid until " << when(expires) << ", one passkey):\n"
        << base << "/app/enrol?token=" << token << "\n";
}

// Returns 2, the exit code for a malformed command line, so callers can return its result
// directly.
int usage(QTextStream& err) {
    err << "usage: qzrare-service [OPTIONS] user add NAME [--display-name TEXT] | user list | user remove NAME |"
           " user enrol NAME\n"
           "       qzrare-service [OPTIONS] bot-token add USER NAME [--edit] | bot-token list | bot-token remove ID\n"
           "       qzrare-service [OPTIONS] vault reset USER\n";
    return 2;
}

}  // namespace

bool isAdminCommand(const QString& word) { return word == "user" || word == "bot-token" || word == "vault"; }

int runAdmin(const QStringList& words, const AdminOptions& options, const ServiceConfig& config, QTextStream& out,
             QTextStream& err) {
    // Every command has a topic and a verb, so fewer words can match nothing.
    if (words.size() < 2) return usage(err);
    const QString topic = words[0], verb = words[1];
    const QStringList args = words.mid(2);
    try {
        // The store is opened for each command. An exception from opening it or from any store
        // call lands in the catch below and gives exit code 1.
        Store store(config.dataDir);
        // Prints the not-found message itself, so each caller only has to return 1 on an empty
        // result.
        auto needUser = [&](const QString& name) {
            auto user = store.userByName(name);
            if (!user) err << "There is no user \"" << name << "\".\n";
            return user;
        };
        if (topic == "user" && verb == "add" && args.size() == 1) {
            const QString name = args[0].trimmed();
            // A name of only spaces trims to empty and is treated as a malformed command.
            if (name.isEmpty()) return usage(err);
            // Without --display-name, the display name is the account name.
            const auto user = store.addUser(name, options.displayName.isEmpty() ? name : options.displayName, config.clock());
            // An empty result means the name is taken; the existing user and its enrolment are
            // left untouched.
            if (!user) {
                err << "A user \"" << name << "\" already exists. Use \"user enrol " << name << "\" for a new link.\n";
                return 1;
            }
            out << "Added user " << user->name << ".\n";
            printEnrolLink(store, *user, config, out);
            return 0;
        }
        if (topic == "user" && verb == "enrol" && args.size() == 1) {
            const auto user = needUser(args[0]);
            if (!user) return 1;
            printEnrolLink(store, *user, config, out);
            return 0;
        }
        if (topic == "user" && verb == "list" && args.isEmpty()) {
            const QList<User> users = store.users();
            if (users.isEmpty()) out << "No users yet. Add one with: qzrare-service user add NAME\n";
            for (const User& u : users)
                out << u.name << "\t" << u.displayName << "\t" << u.passkeys << " passkey(s)\tsince " << when(u.created) << "\n";
            return 0;
        }
        if (topic == "user" && verb == "remove" && args.size() == 1) {
            const auto user = needUser(args[0]);
            if (!user) return 1;
            store.removeUser(user->id);
            out << "Removed user " << user->name << " with their passkeys, sign-ins, vault, settings and bot tokens.\n";
            return 0;
        }
        if (topic == "bot-token" && verb == "add" && args.size() == 2) {
            const auto user = needUser(args[0]);
            if (!user) return 1;
            // Only the hash reaches the store, so the token printed below is the only copy of the
            // secret.
            const QString token = newToken("qzbot_");
            const BotToken bot = store.addBotToken(user->id, args[1], options.allowEdit, tokenHash(token), config.clock());
            out << "Bot token " << bot.id << " \"" << bot.name << "\" for " << user->name
                << (bot.allowEdit ? " (may edit)" : " (read only)") << ". It is shown only now:\n" << token << "\n";
            return 0;
        }
        if (topic == "bot-token" && verb == "list" && args.isEmpty()) {
            for (const BotToken& b : store.botTokens())
                out << b.id << "\t" << b.userName << "\t" << b.name << "\t" << (b.allowEdit ? "edit" : "read") << "\tsince "
                    << when(b.created) << "\n";
            return 0;
        }
        if (topic == "bot-token" && verb == "remove" && args.size() == 1) {
            // The id is passed exactly as typed; a false result means the store matched nothing.
            if (!store.removeBotToken(args[0])) {
                err << "There is no bot token with the id \"" << args[0] << "\".\n";
                return 1;
            }
            out << "Removed bot token " << args[0] << ".\n";
            return 0;
        }
        if (topic == "vault" && verb == "reset" && args.size() == 1) {
            const auto user = needUser(args[0]);
            if (!user) return 1;
            store.resetVault(user->id);
            out << "Reset encrypted sync for " << user->name << ": their computers will ask for a new sync passphrase.\n";
            return 0;
        }
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
    // Reached by any unknown topic and verb pair or a wrong argument count, for example "user add"
    // followed by two names.
    return usage(err);
}

}  // namespace qz::service
