/*
 * Lists the stored notifications in a grid, shows the current one's title, summary and link below
 * it, and marks a message read when the user moves to it. The constructor ties query, data source
 * and grid together; after that, change events of the source run DataSourceDataChange, which
 * writes the read mark, reloads the list and ends in ShowCurrent. The flags Loading and Updating
 * hold off events raised by the window's own opening and reloading. The destructor takes the chain
 * apart starting at the grid, since the links are plain pointers.
 */
#include "windows/fmNotification.h"

#include "gridctl/GridWidthCache.h"
#include "gridctl/TDBGrid.h"
#include "platform/core/Ascii.h"
#include "platform/db/DataSource.h"
#include "platform/db/QueryDataset.h"
#include "platform/widgets/Contrast.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ScreenFit.h"
#include "store/SQLiteManager.h"
#include "windows/GridSupport.h"
#include "windows/WindowSeams.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zantoro {

TfmNotification::TfmNotification(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmNotification"));
    setWindowTitle(QStringLiteral("新品推荐"));
    setFixedSize(880, 600);
    widgets::FitToScreen(*this);

    grdMessages = new TDBGrid(this);
    grdMessages->setObjectName(QStringLiteral("grdMessages"));
    grdMessages->setFixedHeight(250);
    grdMessages->SetReadOnly(true);
    grdMessages->SetOptions(widgets::dgTitles | widgets::dgIndicator | widgets::dgColumnResize | widgets::dgColLines |
                            widgets::dgRowLines | widgets::dgRowSelect);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // Titles and links are stored message data; plain text keeps markup in them from being
    // interpreted.
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setFixedHeight(28);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    memoSummary = new QPlainTextEdit(this);
    memoSummary->setObjectName(QStringLiteral("memoSummary"));
    memoSummary->setReadOnly(true);
    memoSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lblLink = new QLabel(this);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->setTextFormat(Qt::PlainText);
    widgets::SetNamedTextColor(*lblLink, Qt::blue);
    lblLink->setCursor(Qt::PointingHandCursor);
    lblLink->hide();
    lblLink->installEventFilter(this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdMessages);
    layout->addWidget(lblTitle);
    layout->addWidget(memoSummary, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblLink, 1);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    // FormCreate
    LinkUrl.clear();
    Updating = false;
    // Set before the event handler is attached, so events raised while the query opens and the
    // columns are arranged do not mark a message read.
    Loading = true;
    NotifySource = std::make_unique<db::DataSource>();
    NotifySource->OnDataChange = [this](db::DataSource&, db::Field*) {
        // RunHandler turns a failed read mark into an error box, so the exception does not travel
        // back into the data source that raised the event.
        windows::RunHandler(this, [this] { DataSourceDataChange(); });
    };
    try {
        if (std::unique_ptr<db::DbQuery> list = CreateNotificationsQuery()) {
            NotifyQuery = std::make_unique<db::QueryDataset>(*GetGlobalDB()->GetConnection());
            // The list query serves only as the source of the SQL text. The dataset made here runs
            // that text itself and lives as long as the window, while the list query ends with
            // this block.
            NotifyQuery->SetSQL(list->SQL());
            NotifySource->SetDataSet(NotifyQuery.get());
            grdMessages->SetDataSource(NotifySource.get());
            NotifyQuery->Open();
            for (int i = 0; i < NotifyQuery->FieldCount(); ++i) {
                db::Field& f = NotifyQuery->Fields(i);
                // Memo and blob fields get their full string value as display text. This has to
                // follow Open, as the loop goes through the fields of the opened result.
                if (db::IsMemoType(f.DataType()) || f.DataType() == db::ftBlob)
                    f.OnGetText = [](db::Field& sender, std::string& text, bool) { text = sender.AsString(); };
            }
        }
        SetupColumns();
        AutoFitGridColumns(grdMessages);
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
    // The events during loading were ignored, so the first row is put on display here. This call
    // writes no read mark.
    ShowCurrent();
}

TfmNotification::~TfmNotification()
{
    // The grid is a child widget and is deleted only after the members are gone, so it must drop
    // its pointer to the source first.
    grdMessages->SetDataSource(nullptr);
    if (NotifyQuery) {
        // An exception leaving a destructor would end the program, so a failed close is swallowed.
        try {
            NotifyQuery->Close();
        } catch (...) {
        }
    }
    NotifySource.reset();
    NotifyQuery.reset();
}

void TfmNotification::SetupColumns()
{
    windows::ArrangeColumns(grdMessages, {{"read_status", QStringLiteral("状态")},
                                          {"title", QStringLiteral("标题")},
                                          {"published_at", QStringLiteral("发布时间")}});
}

void TfmNotification::ShowCurrent()
{
    // Empties LinkUrl together with the label, so a click can't open the link of an earlier row.
    auto hideLink = [this] {
        LinkUrl.clear();
        lblLink->clear();
        lblLink->hide();
    };
    if (!NotifyQuery || !NotifyQuery->Active()) {
        lblTitle->clear();
        memoSummary->clear();
        hideLink();
        return;
    }
    if (NotifyQuery->IsEmpty()) {
        lblTitle->setText(QStringLiteral("暂无消息"));
        memoSummary->clear();
        hideLink();
        return;
    }
    auto text = [this](const char* name) {
        const db::Field* f = NotifyQuery->FindField(name);
        // A column the query does not deliver reads as empty text, so a missing link_url simply
        // hides the link.
        return f ? f->AsString() : std::string();
    };
    lblTitle->setText(QString::fromStdString(text("title")));
    memoSummary->setPlainText(QString::fromStdString(text("summary")));
    const std::string link = text("link_url");
    if (link.empty()) {
        hideLink();
    } else {
        LinkUrl = link;
        lblLink->setText(QStringLiteral("阅读原文：") + QString::fromStdString(link));
        lblLink->show();
    }
}

void TfmNotification::DataSourceDataChange()
{
    if (Updating || Loading || !NotifyQuery || !NotifyQuery->Active() || NotifyQuery->IsEmpty())
        return;
    const db::Field* isRead = NotifyQuery->FindField("is_read");
    if (isRead && isRead->AsInteger() == 0) {
        // Covers the write, the reload and the jump back: the last two can raise change events of
        // their own, which would enter this method again.
        Updating = true;
        try {
            MarkNotificationRead(NotifyQuery->FieldByName("server_id").AsLargeInt());
        } catch (...) {
            // Without this reset, one failed write would make the window ignore every later row
            // change.
            Updating = false;
            throw;
        }
        try {
            // The reload can move the current row, so the bookmark leads back to the message the
            // user picked; 0 is taken as having no bookmark.
            const db::Bookmark mark = NotifyQuery->GetBookmark();
            NotifyQuery->Refresh();
            if (mark != 0)
                NotifyQuery->GotoBookmark(mark);
        } catch (...) {
            // A failed reload leaves the list as it was; the row is marked anyway.
        }
        Updating = false;
    }
    // Also reached for rows already read, and after a reload it shows the row that is current
    // then.
    ShowCurrent();
}

void TfmNotification::lblLinkClick()
{
    const std::string lower = AsciiLower(LinkUrl);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0)
        windows::OpenWithShell(LinkUrl);
}

bool TfmNotification::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblLink && event->type() == QEvent::MouseButtonRelease)
        lblLinkClick();
    return QDialog::eventFilter(watched, event);
}

void TfmNotification::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The grid has its laid-out width only once the window is shown; the
    // fitting at creation saw the width of a widget not yet laid out.
    AutoFitGridColumns(grdMessages);
}

} // namespace zantoro
