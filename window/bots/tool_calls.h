// Runs the relay's bot calls with the bot tools, each on a worker thread: a
// tool reading or searching other files never stalls the window, and what
// touches the window itself hops to its thread inside the adapter.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>

#include "services/bots/bot_document_adapter.h"
#include "services/relay/relay_connection.h"

namespace qz {

class BotToolCalls {
public:
    // `windowSide` is the object the adapter hands window work to (its controller).
    BotToolCalls(BotDocumentAdapter& adapter, QObject* windowSide);
    ~BotToolCalls();

    // The relay's call handler.
    void run(const RelayCall& call, std::function<void(RelayAnswer)> reply);
    // Refuses new calls and waits for the running ones, serving their window steps meanwhile.
    void shutdown();

private:
    BotDocumentAdapter& adapter_;
    QObject* windowSide_;
    std::atomic_bool open_{true};
    QThreadPool pool_;
};

}  // namespace qz
