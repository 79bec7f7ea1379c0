// qzrare-service: the account, settings, relay and update service for QZ Rare.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>

#include "service/admin.h"
#include "service/publish.h"
#include "service/service.h"

using namespace qz::service;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qzrare-service");
    QCoreApplication::setApplicationVersion("0.5.8");
    QTextStream out(stdout), err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription("QZ Rare account service: passkey sign-in, encrypted settings, bot relay, updates.");
    parser.addHelpOption();
    parser.addOptions({
        {"listen", "Address and port to listen on (default 127.0.0.1:8787).", "ADDR:PORT", "127.0.0.1:8787"},
        {"data", "Folder for the database and the update files.", "DIR"},
        {"public-url", "The address users and apps reach the service by (default http://localhost:PORT).", "URL"},
        {"tls-cert", "PEM certificate to serve HTTPS with.", "FILE"},
        {"tls-key", "PEM private key of the certificate.", "FILE"},
        {"display-name", "user add: the name shown in the apps.", "TEXT"},
        {"edit", "bot-token add: the bot may change workbooks."},
        {"version", "publish: the release's version.", "VERSION"},
        {"notes", "publish: a file with the release notes.", "FILE"},
        {"pubkey", "publish: the minisign public key file (default: the key built into the app).", "FILE"},
        {"platform", "publish: the platform the package is for (default: this one).", "NAME"},
    });
    parser.addPositionalArgument("command",
                                 "Nothing to serve, or: user, bot-token, vault, publish PACKAGE SIGNATURE (see --help).",
                                 "[COMMAND...]");
    // process stops the program itself for --help and for unknown options.
    parser.process(app);

    ServiceConfig config;
    const QString listen = parser.value("listen");
    // The last colon separates the port, so an IPv6 listen address still splits: "[::1]:8787"
    // gives host "::1" after the brackets go, and port 8787.
    const qsizetype colon = listen.lastIndexOf(':');
    bool portOk = false;
    // Without a colon, portOk stays false and the check below rejects the value.
    const uint port = colon < 0 ? 0 : listen.mid(colon + 1).toUInt(&portOk);
    QString host = colon < 0 ? QString() : listen.left(colon);
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    // QHostAddress::setAddress accepts only numeric addresses, so a name such as "localhost" is
    // refused. Port 0 passes, and the system then picks a free port.
    if (!portOk || port > 65535 || !config.address.setAddress(host)) {
        err << "--listen needs ADDR:PORT with a numeric address, like 127.0.0.1:8787 or 0.0.0.0:8787.\n";
        return 2;
    }
    config.port = quint16(port);
    // Without --data, the platform's per-user application data folder is used; it is named after
    // the application name set above.
    config.dataDir = parser.isSet("data") ? parser.value("data")
                                          : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (parser.isSet("public-url")) {
        config.publicUrl = QUrl(parser.value("public-url"), QUrl::StrictMode);
        // A path of at most one character ("" or "/") passes; "/accounts" is refused.
        if (!config.publicUrl.isValid() || (config.publicUrl.scheme() != "http" && config.publicUrl.scheme() != "https") ||
            config.publicUrl.host().isEmpty() || config.publicUrl.path().size() > 1) {
            err << "--public-url needs an http or https address without a path, like https://accounts.example.com.\n";
            return 2;
        }
    }
    config.tlsCert = parser.value("tls-cert");
    config.tlsKey = parser.value("tls-key");
    // Both must be given or neither; one without the other is a usage error.
    if (config.tlsCert.isEmpty() != config.tlsKey.isEmpty()) {
        err << "--tls-cert and --tls-key go together.\n";
        return 2;
    }

    const QStringList words = parser.positionalArguments();
    // publish is checked first and never starts the server. It needs exactly two words after it,
    // the package and the signature.
    if (!words.isEmpty() && words[0] == "publish") {
        if (words.size() != 3 || !parser.isSet("version")) {
            err << "Usage: qzrare-service --data DIR publish --version V [--notes FILE] [--pubkey FILE] "
                   "[--platform NAME] PACKAGE SIGNATURE\n";
            return 2;
        }
        // The built-in key is the default and is replaced below when --pubkey is given.
        PublishRequest request{parser.value("version"), parser.value("notes"), builtInUpdateKey(), words[1], words[2],
                               parser.value("platform")};
        if (parser.isSet("pubkey")) {
            QFile key(parser.value("pubkey"));
            if (!key.open(QIODevice::ReadOnly)) {
                err << "Cannot read the public key \"" << parser.value("pubkey") << "\".\n";
                return 1;
            }
            request.publicKey = QString::fromUtf8(key.readAll());
        }
        // Takes the time from systemClock directly rather than from config.clock.
        return publishRelease(request, config.dataDir, effectivePublicUrl(config, config.port), systemClock(), out, err);
    }
    // Any other positional word must be an admin topic. Admin commands work on the data folder and
    // exit without serving.
    if (!words.isEmpty()) {
        if (!isAdminCommand(words[0])) {
            err << "Unknown command \"" << words[0] << "\". See --help.\n";
            return 2;
        }
        // --display-name and --edit are read for every admin command, but only user add and
        // bot-token add use them.
        AdminOptions options{parser.value("display-name"), parser.isSet("edit")};
        return runAdmin(words, options, config, out, err);
    }

    // With no positional words, the process serves until the event loop ends; a start failure
    // prints its message and exits with 1.
    Service service(config);
    QString error;
    if (!service.start(&error)) {
        err << error << "\n";
        return 1;
    }
    return app.exec();
}
