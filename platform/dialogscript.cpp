// Scripted dialog answers.
#include "platform/dialogscript.h"

namespace {
DialogScript *active = nullptr;
} // namespace

DialogScript::DialogScript() : previous_(active)
{
    active = this;
}

DialogScript::~DialogScript()
{
    active = previous_;
}

DialogScript *DialogScript::Active()
{
    return active;
}

void DialogScript::Answer(MessageAnswer answer)
{
    answers_.push_back({false, answer, {}});
}

void DialogScript::AnswerPath(const QString &path)
{
    answers_.push_back({true, MessageAnswer::Cancel, path.isEmpty() ? QStringList() : QStringList{path}});
}

void DialogScript::AnswerPaths(const QStringList &paths)
{
    answers_.push_back({true, MessageAnswer::Cancel, paths});
}

MessageAnswer DialogScript::TakeMessageAnswer(const ShownDialog &dialog, MessageAnswer byDefault)
{
    shown_.push_back(dialog);
    if (answers_.empty() || answers_.front().isPath)
        return byDefault;
    MessageAnswer answer = answers_.front().answer;
    answers_.pop_front();
    return answer;
}

QStringList DialogScript::TakePaths(const ShownDialog &dialog)
{
    shown_.push_back(dialog);
    if (answers_.empty() || !answers_.front().isPath)
        return {};
    QStringList paths = answers_.front().paths;
    answers_.pop_front();
    return paths;
}
