#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace zantoro {

// A horizontal bar filled from the left to a percentage, with a bold caption
// drawn at its right end. Takes no input.
class TProgressBarWithText : public QWidget {
    Q_OBJECT
public:
    explicit TProgressBarWithText(QWidget* parent = nullptr);

    int Position() const { return FPosition; }
    // Clamped to 0 ... 100.
    void SetPosition(int value);
    QString BarText() const { return FBarText; }
    void SetBarText(const QString& value);
    QColor BarColor() const { return FBarColor; }
    void SetBarColor(const QColor& value);
    QColor BgColor() const { return FBgColor; }
    void SetBgColor(const QColor& value);
    QColor TextColor() const { return FTextColor; }
    void SetTextColor(const QColor& value);

    // Pixels filled at position percent of a bar width pixels wide, rounded
    // half to even.
    static int FilledWidth(int width, int position);

    // The default bar colour: red 0x50, green 0xB0, blue 0x00.
    static QColor DefaultBarColor() { return QColor(0x50, 0xB0, 0x00); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FPosition = 0;
    QString FBarText;
    QColor FBarColor;
    QColor FBgColor;
    QColor FTextColor;
};

} // namespace zantoro
