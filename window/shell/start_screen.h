// What a window shows without a workbook: the wordmark, a line of text and
// the buttons "Open workbook" and "New from template"; while a workbook is
// being opened, its name and a running progress bar instead.
#pragma once

#include <QWidget>

#include "window/appearance/palettes.h"
#include "window/controller/document_controller.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qz {

class Wordmark;

class StartScreen : public QWidget {
    Q_OBJECT
public:
    StartScreen(DocumentController* controller, QWidget* parent = nullptr);
    void refresh();
    void setTheme(const ThemeVars& vars);
    void setLoading(bool loading, const QString& name);
    QLabel* loadingLabel() const { return loadingLabel_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* templateButton() const { return template_; }

private:
    DocumentController* controller_;
    Wordmark* wordmark_;
    QPushButton* open_;
    QPushButton* template_;
    QLabel* text_;
    QLabel* loadingLabel_;
    QProgressBar* loadingBar_;
};

}  // namespace qz
