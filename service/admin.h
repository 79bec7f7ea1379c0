// The administrator's commands: users and their enrolment links, bot tokens,
// and resetting a user's encrypted sync. They work on the database directly,
// also while the service runs.
#pragma once

#include <QStringList>
#include <QTextStream>

#include "service/config.h"

namespace qz::service {

struct AdminOptions {
    QString displayName;   // user add
    bool allowEdit = false;  // bot-token add
};

// `words` is the command without options, e.g. {"user", "add", "anna"}.
// Answers the process exit code; prints results to `out` and problems to `err`.
int runAdmin(const QStringList& words, const AdminOptions& options, const ServiceConfig& config, QTextStream& out,
             QTextStream& err);
bool isAdminCommand(const QString& word);

}  // namespace qz::service
