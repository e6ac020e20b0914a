#include "platform/widgets/DBNavigator.h"

#include "platform/core/Exception.h"
#include "platform/widgets/MessageBox.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace zantoro::widgets {

namespace {

// Indexed by NavigateBtn, so the order must match the enum; a swapped entry would give a button
// the wrong object name.
const char* const kNames[kNavigateButtonCount] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                                  "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
const char* const kGlyphs[kNavigateButtonCount] = {"|◀", "◀", "▶", "▶|", "+", "−", "✎", "✓", "✗", "↻"};

} // namespace

class DBNavigator::Link : public db::DataLink {
public:
    explicit Link(DBNavigator& nav) : nav_(nav) {}
    // Event kind and field are ignored, because the button states are recomputed in full from the
    // dataset each time.
    void DataSetEvent(db::DataEvent, db::Field*) override { nav_.UpdateButtons(); }

private:
    DBNavigator& nav_;
};

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<Link>(*this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kNames[i]));
        b->setText(QString::fromUtf8(kGlyphs[i]));
        b->setAutoRaise(true);
        layout->addWidget(b);
        // The index is captured by value, so each button keeps its own number after the loop ends.
        connect(b, &QToolButton::clicked, this, [this, i]() { Click(static_cast<NavigateBtn>(i)); });
        buttons_[static_cast<size_t>(i)] = b;
    }
    UpdateButtons();
}

DBNavigator::~DBNavigator() = default;

db::DataSource* DBNavigator::DataSource() const
{
    return link_->GetDataSource();
}

void DBNavigator::SetDataSource(db::DataSource* source)
{
    link_->SetDataSource(source);
    UpdateButtons();
}

void DBNavigator::SetVisibleButtons(NavigateButtons buttons)
{
    visible_ = buttons;
    // Bit i shows button i: a mask of 0x00F leaves only first, prior, next and last, while 0x3FF
    // shows all ten.
    for (int i = 0; i < kNavigateButtonCount; ++i)
        buttons_[static_cast<size_t>(i)]->setVisible(visible_ & (1u << i));
}

void DBNavigator::SetHints(const QStringList& hints)
{
    // Stops at the shorter of the two lists, so surplus hints are ignored.
    for (int i = 0; i < kNavigateButtonCount && i < hints.size(); ++i)
        buttons_[static_cast<size_t>(i)]->setToolTip(hints[i]);
}

QString DBNavigator::Hint(NavigateBtn button) const
{
    return Button(button)->toolTip();
}

void DBNavigator::SetIcon(NavigateBtn button, const QIcon& icon)
{
    Button(button)->setIcon(icon);
    // A null icon brings back the glyph text, which SetIcon never clears.
    Button(button)->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

void DBNavigator::SetFlat(bool flat)
{
    for (QToolButton* b : buttons_)
        b->setAutoRaise(flat);
}

int DBNavigator::DefaultWidth() const
{
    return kNavigateButtonCount * 25;
}

void DBNavigator::UpdateButtons()
{
    db::Dataset* ds = link_->DataSet();
    // The flags below all build on this one, so a null dataset is never dereferenced and disables
    // every button.
    const bool active = ds && ds->Active();
    const bool browsing = active && ds->State() == db::DatasetState::Browse;
    // Browsing and editing exclude each other: during an edit or insert only post and cancel are
    // enabled, and in a state that is neither, nothing is.
    const bool editing = active && (ds->State() == db::DatasetState::Edit || ds->State() == db::DatasetState::Insert);
    const bool hasRows = active && !ds->IsEmpty();
    Button(nbFirst)->setEnabled(browsing && hasRows && !ds->Bof());
    Button(nbPrior)->setEnabled(browsing && hasRows && !ds->Bof());
    Button(nbNext)->setEnabled(browsing && hasRows && !ds->Eof());
    Button(nbLast)->setEnabled(browsing && hasRows && !ds->Eof());
    Button(nbInsert)->setEnabled(browsing);
    Button(nbDelete)->setEnabled(browsing && hasRows);
    Button(nbEdit)->setEnabled(browsing && hasRows);
    Button(nbPost)->setEnabled(editing);
    Button(nbCancel)->setEnabled(editing);
    Button(nbRefresh)->setEnabled(browsing);
}

void DBNavigator::Click(NavigateBtn button)
{
    db::Dataset* ds = link_->DataSet();
    if (!ds || !ds->Active())
        return;
    try {
        switch (button) {
        case nbFirst:
            ds->First();
            break;
        case nbPrior:
            ds->Prior();
            break;
        case nbNext:
            ds->Next();
            break;
        case nbLast:
            ds->Last();
            break;
        case nbInsert:
            ds->Append();
            break;
        case nbDelete:
            if (!ds->IsEmpty())
                ds->Delete();
            break;
        case nbEdit:
            ds->Edit();
            break;
        case nbPost:
            ds->Post();
            break;
        case nbCancel:
            ds->Cancel();
            break;
        case nbRefresh:
            ds->Refresh();
            break;
        }
    } catch (const std::exception& e) {
        ShowErrorBox(this, QString(), QString::fromStdString(ErrorMessage(e)));
        UpdateButtons();
        return;
    }
    UpdateButtons();
    if (OnClick) {
        auto hook = OnClick;
        hook(*this, button);
    }
}

} // namespace zantoro::widgets
