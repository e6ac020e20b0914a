/*
 * Feeds queued captions to ShowMessageBox through its handler. Scripts that overlap must end in
 * reverse order, since each puts back the handler it found.
 */
#include "platform/widgets/MessageBoxScript.h"

namespace zantoro::widgets {

MessageBoxScript::MessageBoxScript()
{
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& r) { return Handle(r); });
}

MessageBoxScript::~MessageBoxScript()
{
    SetMessageBoxHandler(std::move(previous_));
}

int MessageBoxScript::Handle(const MessageBoxRequest& request)
{
    requests_.push_back(request);
    if (answers_.empty())
        return 0;
    const QString answer = answers_.front();
    // The caption is used up even when it matches no button.
    answers_.pop_front();
    const int i = static_cast<int>(request.buttons.indexOf(answer));
    if (i < 0) {
        mismatches_ << answer;
        return -1; // the escape button
    }
    return i;
}

} // namespace zantoro::widgets
