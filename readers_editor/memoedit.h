#pragma once

#include <QPlainTextEdit>

// The memos of the record page (mmSQL, mmMSG). A QPlainTextEdit with two things Qt's has not:
// a limit on the length (mmMSG's column holds 255 characters, and QPlainTextEdit has no
// maxLength), and a fixed origin for the first character, so that the message ruler beside
// mmMSG lines up with its columns and lines. Tab moves the focus on.
//
// The text is stored with CR LF between lines, as the engine folds it; the limit counts the
// stored characters (a line break is two) and cuts what the operator types or pastes beyond
// it. A stored value shown with setStoredText is shown whole.
class MemoEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MemoEdit(QWidget* parent = nullptr);

    // 0: no limit.
    void setMaxLength(int length) { m_maxLength = length; }
    int maxLength() const { return m_maxLength; }
    // Places the first character of the text at `origin` within the memo's outer rectangle.
    void setTextOrigin(QPoint origin);

    // Shows a stored value (CR LF between lines) and clears the modified flag.
    void setStoredText(const QString& value);
    QString storedText() const { return toStored(toPlainText()); }

    static QString toStored(const QString& text);
    static QString fromStored(const QString& value);

private:
    void limitLength(int position, int added);

    int m_maxLength = 0;
    bool m_limiting = false;
    QPoint m_lastChange; // position and length of the last insertion
};
