// Keeps an edit control within a text field of a DM table: the field holds
// code page 936 bytes, so the limit counts those bytes (of the LF form, the
// handheld's line ends), not characters. An edit that goes over is cut
// after the last whole character that fits; a character code page 936
// cannot hold is taken out again as it is typed or pasted.
//
// A stored text is shown through Load. Until the person changes it, Bytes
// gives back the stored bytes themselves: the control may show them
// differently (a lone CR becomes a line break, an undecodable byte U+FFFD),
// and an unchanged text must not be rewritten.
//
// The guard is a child of its control. User-interface thread only.
#ifndef PIM_FRAME_BYTEGUARD_H
#define PIM_FRAME_BYTEGUARD_H

#include <QObject>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

class QLineEdit;
class QPlainTextEdit;

class Cp936ByteGuard : public QObject {
    Q_OBJECT
public:
    Cp936ByteGuard(QPlainTextEdit *edit, std::size_t byteLimit);
    Cp936ByteGuard(QLineEdit *edit, std::size_t byteLimit);

    // Shows stored text (code page 936, LF line ends) as not changed.
    void Load(std::string_view stored);
    // Puts text in the control as a change of the person's, within the limit.
    void SetText(const QString &text);

    // The text in code page 936 with LF line ends; the stored bytes while
    // the text has not been changed since Load.
    std::string Bytes() const;
    bool Changed() const { return m_changed; }

private:
    QString Text() const;
    void Remove(int from, int to);  // QString positions
    void ShowText(const QString &text);
    void Guard();

    QPlainTextEdit *m_memo = nullptr;
    QLineEdit *m_line = nullptr;
    std::size_t m_limit;
    std::string m_stored;
    bool m_changed = false;
    bool m_busy = false;
};

#endif
