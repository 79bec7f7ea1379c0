// One running account service: the store, the HTTP routes, the relay and the
// update files, behind one listening socket.
#pragma once

#include <QObject>
#include <memory>

#include "service/config.h"

class QHttpServer;
class QHttpServerRequest;

namespace qz::service {

class FrontDoor;
class Relay;
class SignIn;
class Store;

// The address users reach the service by: --public-url, else http://localhost:PORT
// (passkeys need a host name; browsers refuse an IP address as the site).
QUrl effectivePublicUrl(const ServiceConfig& config, quint16 port);

class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(ServiceConfig config, QObject* parent = nullptr);
    ~Service() override;

    // Opens the store and listens; false with a message a person can read.
    bool start(QString* error);
    quint16 port() const;
    const ServiceConfig& config() const { return config_; }
    Store& store() { return *store_; }
    SignIn& signIn() { return *signIn_; }
    Relay& relay() { return *relay_; }

private:
    void addRoutes();
    bool setUpTls(QString* error);

    ServiceConfig config_;
    std::unique_ptr<Store> store_;
    QHttpServer* http_ = nullptr;
    FrontDoor* front_ = nullptr;
    Relay* relay_ = nullptr;
    std::unique_ptr<SignIn> signIn_;
};

}  // namespace qz::service
