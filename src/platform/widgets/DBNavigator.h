#pragma once

#include "platform/db/DataSource.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QToolButton;

namespace zantoro::widgets {

enum NavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
inline constexpr int kNavigateButtonCount = 10;
using NavigateButtons = unsigned; // bit n = button n

// A bar of record buttons over a data source: move (first, prior, next,
// last), edit (insert, delete, edit, post, cancel) and refresh. Buttons are
// enabled as the dataset's position and state allow. Each button's object
// name is its enumerator's name ("nbFirst", ...).
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    using ClickEvent = std::function<void(DBNavigator&, NavigateBtn)>;
    // Runs after the button's action.
    ClickEvent OnClick;

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    db::DataSource* DataSource() const;
    void SetDataSource(db::DataSource* source);

    void SetVisibleButtons(NavigateButtons buttons);
    // Hints in button order; missing entries leave a button's hint alone.
    void SetHints(const QStringList& hints);
    QString Hint(NavigateBtn button) const;
    void SetIcon(NavigateBtn button, const QIcon& icon);
    void SetFlat(bool flat);
    QToolButton* Button(NavigateBtn button) const { return buttons_[static_cast<size_t>(button)]; }
    // Width of a bar that shows all ten buttons.
    int DefaultWidth() const;

    void Click(NavigateBtn button);
    void UpdateButtons();

private:
    class Link;
    std::unique_ptr<Link> link_;
    std::array<QToolButton*, kNavigateButtonCount> buttons_{}; // owned by this widget (Qt parent)
    NavigateButtons visible_ = 0x3FF;
};

} // namespace zantoro::widgets
