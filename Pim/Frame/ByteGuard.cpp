// Byte limits of edit controls.
#include "Pim/Frame/ByteGuard.h"

#include "Pim/Data/LineEnds.h"
#include "platform/codepage.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

// The edit is the guard's parent and deletes it. Each constructor sets one of the two control
// pointers, and the methods test m_memo to tell which.
Cp936ByteGuard::Cp936ByteGuard(QPlainTextEdit *edit, std::size_t byteLimit)
    : QObject(edit), m_memo(edit), m_limit(byteLimit)
{
    connect(edit, &QPlainTextEdit::textChanged, this, &Cp936ByteGuard::Guard);
}

Cp936ByteGuard::Cp936ByteGuard(QLineEdit *edit, std::size_t byteLimit)
    : QObject(edit), m_line(edit), m_limit(byteLimit)
{
    connect(edit, &QLineEdit::textChanged, this, &Cp936ByteGuard::Guard);
}

// Keeps the stored bytes beside the shown text, so Bytes returns them unaltered while nothing is
// edited, even where decoding lost something.
void Cp936ByteGuard::Load(std::string_view stored)
{
    ShowText(QString::fromStdString(Cp936ToUtf8Lossy(stored)));
    m_stored = stored;
    m_changed = false;
}

// ShowText silences the change signal, so the limit is applied here by hand; the text then counts
// as edited.
void Cp936ByteGuard::SetText(const QString &text)
{
    ShowText(text);
    Guard();
}

std::string Cp936ByteGuard::Bytes() const
{
    if (!m_changed)
        return m_stored;
    std::string bytes = Utf8ToCp936(Text().toStdString()).bytes;
    CRLFToLF(bytes);
    return bytes;
}

QString Cp936ByteGuard::Text() const
{
    return m_memo ? m_memo->toPlainText() : m_line->text();
}

// m_busy keeps the control's textChanged from running Guard during the guard's own changes.
void Cp936ByteGuard::ShowText(const QString &text)
{
    m_busy = true;
    if (m_memo)
        m_memo->setPlainText(text);
    else
        m_line->setText(text);
    m_busy = false;
}

void Cp936ByteGuard::Remove(int from, int to)
{
    if (m_memo) {
        // Through the document, so the control's cursor and undo follow.
        QTextCursor cursor(m_memo->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
    const int caret = m_line->cursorPosition();
    m_line->setText(m_line->text().remove(from, to - from));
    // With 3 to 5 removed, a caret at 7 moves to 5 and one at 4 moves to 3.
    m_line->setCursorPosition(caret <= from ? caret : std::max(from, caret - (to - from)));
}

void Cp936ByteGuard::Guard()
{
    if (m_busy)
        return;
    m_busy = true;
    m_changed = true;
    QString text = Text();
    if (Utf8ToCp936(text.toStdString()).unrepresentable) {
        // Rare (a paste of such characters): find them one by one, from the end.
        for (int end = int(text.size()); end > 0;) {
            // A surrogate pair is tested and removed as one character. Working from the end keeps
            // the earlier positions valid.
            int start = end - 1;
            if (start > 0 && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
                --start;
            if (Utf8ToCp936(text.mid(start, end - start).toStdString()).unrepresentable) {
                Remove(start, end);
                text.remove(start, end - start);
            }
            end = start;
        }
    }
    const Cp936Text fitting = Utf8ToCp936(text.toStdString(), m_limit);
    if (fitting.cut) {
        // The limit counts CP936 bytes but Remove takes text positions, so the fitting bytes are
        // decoded to find where to cut.
        const int kept = int(QString::fromStdString(Cp936ToUtf8Lossy(fitting.bytes)).size());
        Remove(kept, int(text.size()));
    }
    m_busy = false;
}
