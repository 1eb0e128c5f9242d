/*
 * A plain-text editor that stores lines with CR LF and caps the stored length. setStoredText
 * converts a value and shows it whole, and storedText converts back. limitLength trims what the
 * last change inserted once the stored length exceeds maxLength. The contentsChange handler
 * records that insertion and the textChanged handler applies the cut. m_limiting keeps the cut
 * itself, and setStoredText, from starting another.
 */
#include "memoedit.h"

#include <QTextBlock>
#include <QTextCursor>

MemoEdit::MemoEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    // The cut is made once the edit is complete, from what the last change inserted.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        m_lastChange = { position, added };
    });
    connect(this, &QPlainTextEdit::textChanged, this,
        [this] { limitLength(m_lastChange.x(), m_lastChange.y()); });
}

QString MemoEdit::toStored(const QString& text)
{
    QString stored = text;
    stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return stored;
}

QString MemoEdit::fromStored(const QString& value)
{
    QString text = value;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

void MemoEdit::setStoredText(const QString& value)
{
    const QString shown = fromStored(value);
    if (toPlainText() != shown) {
        // Raised so a stored value longer than maxLength is not trimmed when shown.
        m_limiting = true;
        setPlainText(shown);
        m_limiting = false;
    }
    document()->setModified(false);
}

void MemoEdit::setTextOrigin(QPoint origin)
{
    document()->setDocumentMargin(0);
    const int frame = frameWidth();
    // The frame width is subtracted because the viewport lies inside the frame. With frame 1,
    // origin (4,3) gives margins 3 and 2; an origin inside the frame gives 0.
    setViewportMargins(std::max(0, origin.x() - frame), std::max(0, origin.y() - frame), 0, 0);
}

void MemoEdit::limitLength(int position, int added)
{
    if (m_maxLength <= 0 || m_limiting || added <= 0)
        return;
    const QString text = toPlainText();
    int excess = int(toStored(text).size()) - m_maxLength;
    if (excess <= 0)
        return;
    const int end = std::min(position + added, int(text.size()));
    int cut = 0;
    // The cut stays within the inserted run (cut below added), and each newline pays back two
    // because it is stored as CR LF.
    while (excess > 0 && cut < added && end - cut - 1 >= 0) {
        excess -= text.at(end - cut - 1) == QLatin1Char('\n') ? 2 : 1;
        ++cut;
    }
    m_limiting = true;
    QTextCursor cursor(document());
    cursor.setPosition(end - cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_limiting = false;
}
