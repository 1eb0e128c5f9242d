/*
 * Implements the record page controls that a QDataWidgetMapper drives through RecordDelegate.
 * setFieldValue shows a column value and clears the control's own changed flag; setModelData
 * writes fieldValue back only when that flag is set, then clears it. The edit box and the memo
 * turn empty text into NULL. The memo converts line breaks between the widget's LF and the stored
 * CR LF, and trims inserted text past maxLength. The check box writes 1 or 0, and only clicks
 * count as changes.
 */
#include "dbcontrols.h"

#include <QAbstractItemModel>
#include <QIntValidator>
#include <QTextBlock>
#include <QTextCursor>
#include <climits>

DBEdit::DBEdit(bool integer, QWidget* parent)
    : QLineEdit(parent)
    , m_integer(integer)
{
    // The validator still lets a lone "-" stay in the box; toInt fails on it and fieldValue
    // returns NULL.
    if (m_integer)
        setValidator(new QIntValidator(INT_MIN, INT_MAX, this));
}

QVariant DBEdit::fieldValue() const
{
    const QString value = text();
    if (value.isEmpty())
        return {};
    if (!m_integer)
        return value;
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? QVariant(number) : QVariant();
}

void DBEdit::setFieldValue(const QVariant& value)
{
    const QString shown = value.isNull() ? QString() : value.toString();
    if (text() != shown)
        setText(shown);
    setModified(false);
}

DBMemo::DBMemo(QWidget* parent)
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

QString DBMemo::toStored(const QString& text)
{
    QString stored = text;
    // Example: "a\nb" becomes "a\r\nb", four stored characters for three shown.
    stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return stored;
}

QString DBMemo::fromStored(const QString& value)
{
    QString text = value;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QVariant DBMemo::fieldValue() const
{
    const QString text = toPlainText();
    if (text.isEmpty())
        return {};
    return toStored(text);
}

void DBMemo::setFieldValue(const QVariant& value)
{
    const QString shown = value.isNull() ? QString() : fromStored(value.toString());
    if (toPlainText() != shown) {
        // Besides that, setting m_limiting here stops limitLength from trimming a stored value
        // longer than maxLength.
        m_limiting = true; // a stored value is shown whole
        setPlainText(shown);
        m_limiting = false;
    }
    document()->setModified(false);
}

void DBMemo::setTextOrigin(QPoint origin)
{
    document()->setDocumentMargin(0);
    const int frame = frameWidth();
    setViewportMargins(std::max(0, origin.x() - frame), std::max(0, origin.y() - frame), 0, 0);
}

void DBMemo::limitLength(int position, int added)
{
    if (m_maxLength <= 0 || m_limiting || added <= 0)
        return;
    const QString text = toPlainText();
    int excess = int(toStored(text).size()) - m_maxLength;
    if (excess <= 0)
        return;
    const int end = std::min(position + added, int(text.size()));
    int cut = 0;
    // Walks back from the end of the inserted run, counting a newline as two. Example: maxLength
    // 5, text "abcd", paste "x\ny" at the end gives "abcdx\ny" (stored 8, excess 3); removing "y"
    // then "\n" cuts 2 and leaves "abcdx". The walk never goes before the insertion, since cut
    // stays below added.
    while (excess > 0 && cut < added && end - cut - 1 >= 0) {
        excess -= text.at(end - cut - 1) == QLatin1Char('\n') ? 2 : 1;
        ++cut;
    }
    // Set during the removal, so the textChanged it raises does not start another cut.
    m_limiting = true;
    QTextCursor cursor(document());
    cursor.setPosition(end - cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_limiting = false;
}

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    // clicked is not emitted by setChecked, so showing a value never marks the box as changed.
    connect(this, &QAbstractButton::clicked, this, [this] { m_modified = true; });
}

bool DBCheckBox::ticked(const QVariant& value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A non-bool value ticks only when its trimmed text is "1": 1, "1" and " 1 " tick, 2 or "true"
    // do not.
    return value.toString().trimmed() == QLatin1String("1");
}

QVariant DBCheckBox::fieldValue() const { return isChecked() ? 1 : 0; }

void DBCheckBox::setFieldValue(const QVariant& value)
{
    setChecked(ticked(value));
    m_modified = false;
}

void RecordDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* control = dynamic_cast<DataControl*>(editor))
        control->setFieldValue(index.data(Qt::EditRole));
    else
        QItemDelegate::setEditorData(editor, index);
}

void RecordDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* control = dynamic_cast<DataControl*>(editor);
    if (!control) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // An untouched control writes nothing, so viewing a row leaves a NULL column NULL.
    if (!control->fieldModified())
        return;
    model->setData(index, control->fieldValue(), Qt::EditRole);
    control->clearFieldModified();
}

// Returning false lets every event reach the control unfiltered, so QItemDelegate's key and
// focus-out handling never commits or closes these controls.
bool RecordDelegate::eventFilter(QObject*, QEvent*) { return false; }
