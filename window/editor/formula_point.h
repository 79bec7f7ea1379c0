// Picking references across windows. Every window of the process shares one
// broadcast channel, `cellvane-formula-point`; a window announces itself
// (`start`) while a formula edit is open and withdraws (`end`) when it closes;
// a window that knows such a peer sends it a `pick` for each cell clicked.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

namespace qz {

class DocumentController;

inline constexpr const char* kFormulaPointChannel = "cellvane-formula-point";

// The in-process broadcast channel: every subscriber but the sender receives each message.
class FormulaPointBus : public QObject {
    Q_OBJECT
public:
    static FormulaPointBus& instance();
    void post(const QJsonObject& message, const QObject* sender);

signals:
    void message(const QJsonObject& message, const QObject* sender);
};

class FormulaPointLink : public QObject {
    Q_OBJECT
public:
    explicit FormulaPointLink(DocumentController& controller, FormulaPointBus& bus = FormulaPointBus::instance(),
                              QObject* parent = nullptr);
    ~FormulaPointLink() override;

    bool inPointMode() const { return announced_; }
    std::optional<QString> peer() const { return peer_; }

    // A left click on a cell outside point mode: sends it to the peer when
    // there is one; true when it was sent.
    bool offer(int row, int col);

    // The sender's description: the base name of its path, else its
    // workbook's name, else "Workbook.xlsx"; and the path when saved.
    QString fileName() const;

private:
    void refresh();
    void receive(const QJsonObject& message, const QObject* sender);
    void announce();
    void withdraw();

    DocumentController& controller_;
    FormulaPointBus& bus_;
    std::optional<QString> peer_;
    bool announced_ = false;
    QString announcedFile_;
};

}  // namespace qz
