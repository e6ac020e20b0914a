#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zantoro {

// The about box: name, version, slogan, the disclaimer and, when the
// installation names one, the feedback address.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    // The six disclaimer lines joined by CR LF.
    static QString DisclaimerText();
    void lblEmailClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string FeedbackEmail;
    QLabel* lblEmail;
    QPlainTextEdit* MemoDisclaimer;
};

} // namespace zantoro
