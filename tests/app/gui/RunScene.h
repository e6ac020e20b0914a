#pragma once

#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/ProgressBarWithTextUnit.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <string>

namespace zantoro::test {

// A main window with a connection to a loopback service whose chunk answers
// take 400 ms, and a twelve-chapter document to check in 8 KB chunks with
// two workers: long enough in its AI phase to be looked at.
class RunScene {
public:
    RunScene()
        : server_([](const ChatRequest& r, int) {
              ChatReply reply = AnswerChunk(r);
              if (!RequestCids(r).empty())
                  reply.delay = std::chrono::milliseconds(400);
              return reply;
          })
    {
        RegisterOfficeApplications();
        connId_ = SaveConnection(sandbox_, server_.BaseUrl());
        doc_ = sandbox_.Dir().file("年度工作报告（终稿）.docx");
        WriteDoc(doc_, DocSpec{std::vector<int>(12, 5000), true});
    }

    // Creates the window (after the caller's own set-up of the sandbox).
    TForm1& Form()
    {
        if (!form_) {
            form_ = std::make_unique<TForm1>();
            form_->FormCreate();
            SetAppSetting("batch_size_" + connId_, "8");
            SetAppSetting("thread_count_" + connId_, "2");
            form_->LoadBatchSizeCombo();
            form_->LoadThreadCountCombo();
        }
        return *form_;
    }

    // Runs the check; while the AI answers, shot(0) is called with the log
    // page showing and shot(1) with the progress page. Returns how many
    // shots were taken.
    int RunAndShoot(const std::function<void(int)>& shot)
    {
        TForm1& form = Form();
        int shots = 0;
        QTimer grabber;
        grabber.setInterval(100);
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            auto* ai = form.findChild<TProgressBarWithText*>(QStringLiteral("pbThreadProgress"));
            if (shots >= 2 || !form.Checking() || form.PanelText(4) != QStringLiteral("段落: -") || ai->Position() == 0)
                return; // not yet waiting for the AI with some answers in
            auto* pages = form.findChild<QTabWidget*>(QStringLiteral("pageControl1"));
            shot(shots);
            pages->setCurrentIndex(shots == 0 ? 1 : 0);
            if (++shots == 2)
                grabber.stop();
        });
        grabber.start();
        CheckFiles(form, {doc_});
        return shots;
    }

    const AppSandbox& Sandbox() const { return sandbox_; }

private:
    AppSandbox sandbox_;
    ChatServer server_;
    std::string connId_;
    std::string doc_;
    widgets::MessageBoxScript boxes_;
    std::unique_ptr<TForm1> form_;
};

} // namespace zantoro::test
