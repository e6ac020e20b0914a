#pragma once

#include <QDialog>

namespace zantoro {

// A recommendation text to copy and, when the installation provides one, the
// QR picture of the download link.
class TfmRecommend : public QDialog {
    Q_OBJECT
public:
    explicit TfmRecommend(QWidget* parent = nullptr);
};

} // namespace zantoro
