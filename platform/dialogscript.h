// Scripted answers for the dialog services, for tests: while a DialogScript
// exists every dialog takes the next answer from its queue instead of showing
// a window, and is recorded with what it would have shown. A dialog that
// finds no fitting answer is recorded and cancelled (a message box returns its
// default button).
#ifndef PLATFORM_DIALOGSCRIPT_H
#define PLATFORM_DIALOGSCRIPT_H

#include "platform/dialogs.h"

#include <deque>
#include <vector>

enum class DialogKind { MessageBox, Folder, OpenFile, OpenFiles, SaveFile };

struct ShownDialog {
    DialogKind kind = DialogKind::MessageBox;
    QString text;     // message boxes only
    QString caption;  // caption of a box, title of a folder or file dialog
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    int defaultButton = 0;
    QString filter;   // file dialogs only
};

class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    // Queue the answer to the next message box.
    void Answer(MessageAnswer answer);
    // Queue the answer to the next folder or file dialog (empty: cancelled).
    void AnswerPath(const QString &path);
    void AnswerPaths(const QStringList &paths);

    const std::vector<ShownDialog> &Shown() const { return m_shown; }
    // Answers queued but not taken yet.
    std::size_t Pending() const { return m_answers.size(); }

    // The script in force, if any (used by the dialog services).
    static DialogScript *Active();
    MessageAnswer TakeMessageAnswer(const ShownDialog &dialog, MessageAnswer byDefault);
    QStringList TakePaths(const ShownDialog &dialog);

private:
    struct Reply {
        bool isPath;
        MessageAnswer answer;
        QStringList paths;
    };
    std::deque<Reply> m_answers;
    std::vector<ShownDialog> m_shown;
    DialogScript *m_previous;
};

#endif
