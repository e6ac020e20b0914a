#pragma once

#include <QDialog>

namespace zantoro {

// The maker's WeChat official account: its QR picture (when the installation
// provides one) and how to find it.
class TfmWeChat : public QDialog {
    Q_OBJECT
public:
    explicit TfmWeChat(QWidget* parent = nullptr);
};

} // namespace zantoro
