// Scripted dialog answers.
#include "platform/dialogscript.h"

namespace {
DialogScript *active = nullptr;
} // namespace

// Remembers the script already in force, so scripts can nest; the inner one must be destroyed
// first for the outer one to come back.
DialogScript::DialogScript() : m_previous(active)
{
    active = this;
}

DialogScript::~DialogScript()
{
    active = m_previous;
}

DialogScript *DialogScript::Active()
{
    return active;
}

void DialogScript::Answer(MessageAnswer answer)
{
    m_answers.push_back({false, answer, {}});
}

void DialogScript::AnswerPath(const QString &path)
{
    // An empty path is queued as an empty list. It still uses up one reply, unlike a queue that
    // has run out. The message answer is only a filler here.
    m_answers.push_back({true, MessageAnswer::Cancel, path.isEmpty() ? QStringList() : QStringList{path}});
}

void DialogScript::AnswerPaths(const QStringList &paths)
{
    m_answers.push_back({true, MessageAnswer::Cancel, paths});
}

MessageAnswer DialogScript::TakeMessageAnswer(const ShownDialog &dialog, MessageAnswer byDefault)
{
    m_shown.push_back(dialog);
    // A path reply at the front is left in place for the next folder or file dialog, so replies
    // are never taken out of order.
    if (m_answers.empty() || m_answers.front().isPath)
        return byDefault;
    MessageAnswer answer = m_answers.front().answer;
    m_answers.pop_front();
    return answer;
}

QStringList DialogScript::TakePaths(const ShownDialog &dialog)
{
    m_shown.push_back(dialog);
    if (m_answers.empty() || !m_answers.front().isPath)
        return {};
    QStringList paths = m_answers.front().paths;
    m_answers.pop_front();
    return paths;
}
