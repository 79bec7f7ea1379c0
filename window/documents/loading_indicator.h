// The progress shown while a workbook is read and recalculated off the
// interface thread: "Opening {name}…" with a running bar, floating over the
// top of the window so the rest stays usable.
#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace qz {

class LoadingIndicator : public QFrame {
    Q_OBJECT
public:
    explicit LoadingIndicator(QWidget* host);
    void setLoading(bool loading, const QString& name);
    QLabel* label() const { return label_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* host_;
    QLabel* label_;
    QProgressBar* bar_;
};

}  // namespace qz
