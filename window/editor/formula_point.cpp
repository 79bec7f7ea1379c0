/*
 * Lets windows of one process coordinate reference picking across workbooks. Each link watches its
 * controller's cell edit: while a formula edit is open it posts a start message on the shared bus
 * with its window id, file name and path, and it posts end when the edit closes or the link is
 * destroyed. Every link hears every message, ignores its own, keeps the latest other window that
 * started as its peer, and forgets that peer when it ends. offer sends a pick to the peer, whose
 * receive turns it into an external reference and inserts it into the open edit.
 */
#include "window/editor/formula_point.h"

#include "engine/model/address.h"
#include "engine/model/file_paths.h"
#include "window/controller/document_controller.h"

namespace qz {

namespace {

QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

}  // namespace

// A function-local static, so every link built with the default argument shares one bus,
// constructed on first use.
FormulaPointBus& FormulaPointBus::instance() {
    static FormulaPointBus bus;
    return bus;
}

// The signal also reaches the poster's own slot, so receivers compare the sender with themselves.
void FormulaPointBus::post(const QJsonObject& message, const QObject* sender) { emit this->message(message, sender); }

FormulaPointLink::FormulaPointLink(DocumentController& controller, FormulaPointBus& bus, QObject* parent)
    : QObject(parent), controller_(controller), bus_(bus) {
    connect(&bus_, &FormulaPointBus::message, this, &FormulaPointLink::receive);
    connect(&controller_, &DocumentController::cellEditChanged, this, &FormulaPointLink::refresh);
    // Document changes also trigger refresh, so a save-as during a formula edit is noticed through
    // a changed fileName.
    connect(&controller_, &DocumentController::documentChanged, this, &FormulaPointLink::refresh);
}

FormulaPointLink::~FormulaPointLink() {
    // Without this end message, peers would keep a destroyed window as their peer.
    if (announced_) bus_.post({{"type", "end"}, {"id", controller_.windowId()}}, this);
}

QString FormulaPointLink::fileName() const {
    if (const auto path = controller_.currentPath(); path && !path->isEmpty())
        return QString::fromStdString(baseName(path->toStdString()));
    if (const Workbook* wb = controller_.workbook(); wb && !wb->name.empty()) return QString::fromStdString(wb->name);
    return QStringLiteral("Workbook.xlsx");
}

void FormulaPointLink::refresh() {
    const auto& edit = controller_.cellEdit();
    const bool pointMode = edit.editing && edit.value.startsWith(QLatin1Char('='));
    if (pointMode && !announced_) return announce();
    if (!pointMode && announced_) return withdraw();
    // A renamed workbook is announced again, its old name withdrawn first.
    if (pointMode && fileName() != announcedFile_) {
        withdraw();
        announce();
    }
}

void FormulaPointLink::announce() {
    QJsonObject m{{"type", "start"}, {"id", controller_.windowId()}, {"file", fileName()}};
    if (const auto path = controller_.currentPath(); path && !path->isEmpty()) m.insert("path", *path);
    announced_ = true;
    // Recorded so refresh can tell a rename: saving as a new name mid-edit posts end, then start
    // with the new name.
    announcedFile_ = fileName();
    bus_.post(m, this);
}

void FormulaPointLink::withdraw() {
    announced_ = false;
    bus_.post({{"type", "end"}, {"id", controller_.windowId()}}, this);
}

void FormulaPointLink::receive(const QJsonObject& m, const QObject* sender) {
    if (sender == this) return;
    const QString type = text(m, "type");
    if (type == QLatin1String("start")) {
        // Any other window's start replaces the peer, so the latest announcer wins; a start
        // carrying this window's own id is ignored.
        if (text(m, "id") != controller_.windowId()) peer_ = text(m, "id");
    } else if (type == QLatin1String("end")) {
        // Only the current peer's end clears it; ends from other windows leave it in place.
        if (peer_ && text(m, "id") == *peer_) peer_.reset();
    } else if (type == QLatin1String("pick")) {
        // Picks addressed to another window, or arriving after this window's edit has closed, are
        // dropped.
        if (text(m, "to") != controller_.windowId() || !controller_.isEditing()) return;
        const std::string ref = externalRefText(text(m, "file").toStdString(), text(m, "path").toStdString(),
                                                text(m, "sheet").toStdString(), text(m, "cell").toStdString());
        controller_.insertReference(QString::fromStdString(ref));
    }
}

bool FormulaPointLink::offer(int row, int col) {
    // A window that is pointing itself never offers, and without a peer there is no one to send
    // the click to.
    if (!peer_ || announced_) return false;
    const Sheet* sheet = controller_.activeSheet();
    if (!sheet) return false;
    QJsonObject m{{"type", "pick"},
                  {"to", *peer_},
                  {"file", fileName()},
                  {"sheet", QString::fromStdString(sheet->name)},
                  {"cell", QString::fromStdString(cellKey(row, col))}};
    if (const auto path = controller_.currentPath(); path && !path->isEmpty()) m.insert("path", *path);
    bus_.post(m, this);
    return true;
}

}  // namespace qz
