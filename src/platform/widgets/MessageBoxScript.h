#pragma once

#include "platform/widgets/MessageBox.h"

#include <deque>
#include <vector>

namespace zantoro::widgets {

// Answers message boxes without showing them, for tests: every request is
// recorded, and each is answered with the next scripted button caption (a
// caption the box does not have fails the answer to the escape button). With
// nothing scripted, a box is answered with its first button. Installs itself
// as the message-box handler for its lifetime and restores the previous one.
class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Queues the caption of the button to press for the next box.
    void Answer(const QString& buttonCaption) { answers_.push_back(buttonCaption); }

    const std::vector<MessageBoxRequest>& Requests() const { return requests_; }
    // Captions of scripted answers that matched no button of their box.
    const QStringList& Mismatches() const { return mismatches_; }
    void Clear() { requests_.clear(); }

private:
    int Handle(const MessageBoxRequest& request);

    MessageBoxHandler previous_;
    std::deque<QString> answers_;
    std::vector<MessageBoxRequest> requests_;
    QStringList mismatches_;
};

} // namespace zantoro::widgets
