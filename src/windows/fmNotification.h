#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zantoro {
class TDBGrid;
namespace db {
class DataSource;
class QueryDataset;
class Field;
} // namespace db

// The stored notifications, newest first; the current one is shown below the
// list and marked read when the user moves to it. The opener refreshes its
// unread count afterwards. The list is the program's grid class with its
// columns fitted to the window; it has no grid controller.
class TfmNotification : public QDialog {
    Q_OBJECT
public:
    explicit TfmNotification(QWidget* parent = nullptr);
    ~TfmNotification() override;

    void ShowCurrent();
    void lblLinkClick();
    // The list query, or null without the database.
    db::QueryDataset* Query() const { return NotifyQuery.get(); }
    TDBGrid* Grid() const { return grdMessages; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetupColumns();
    void DataSourceDataChange();

    std::unique_ptr<db::QueryDataset> NotifyQuery;
    std::unique_ptr<db::DataSource> NotifySource;
    std::string LinkUrl;
    bool Updating = false;
    bool Loading = false;

    TDBGrid* grdMessages;
    QLabel* lblTitle;
    QPlainTextEdit* memoSummary;
    QLabel* lblLink;
    QPushButton* btnClose;
};

} // namespace zantoro
