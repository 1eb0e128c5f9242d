/*
 * Moves record values between the model and line edits, memo edits and check boxes. setEditorData
 * shows a value through showValue, which also clears the control's modified mark. setModelData
 * writes back only when that mark shows an edit, or when a check box's tick differs from the row's
 * value. Empty text is written as a null QVariant, and a check box writes 1 or 0. Editors of any
 * other type go to QItemDelegate, and eventFilter returns false without calling the base filter,
 * so key presses pass on.
 */
#include "recorddelegate.h"

#include "memoedit.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>

bool RecordDelegate::ticked(const QVariant& value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Anything that is not a bool is compared as trimmed text: " 1" ticks, while "true" or "2"
    // does not.
    return value.toString().trimmed() == QLatin1String("1");
}

void RecordDelegate::showValue(QWidget* control, const QVariant& value)
{
    const QString text = value.isNull() ? QString() : value.toString();
    if (auto* memo = qobject_cast<MemoEdit*>(control)) {
        memo->setStoredText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // The same text is not set again, and the modified mark is cleared either way, so the next
        // setModelData sees no change for a value that was only shown.
        if (edit->text() != text)
            edit->setText(text);
        edit->setModified(false);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        box->setChecked(ticked(value));
    }
}

void RecordDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    showValue(editor, index.data(Qt::EditRole));
}

void RecordDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QVariant value;
    if (auto* memo = qobject_cast<MemoEdit*>(editor)) {
        if (!memo->document()->isModified())
            return;
        // An empty memo stores NULL; otherwise storedText is written, not toPlainText.
        if (!memo->toPlainText().isEmpty())
            value = memo->storedText();
        memo->document()->setModified(false);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (!edit->isModified())
            return;
        const QString text = edit->text();
        if (!text.isEmpty() && qobject_cast<const QIntValidator*>(edit->validator())) {
            bool ok = false;
            const int number = text.toInt(&ok);
            // Text the validator let through that toInt still rejects leaves value null, so NULL
            // is written.
            if (ok)
                value = number;
        } else if (!text.isEmpty()) {
            value = text;
        }
        edit->setModified(false);
    } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        // A box ticked as the row already says writes nothing.
        if (box->isChecked() == ticked(index.data(Qt::EditRole)))
            return;
        value = box->isChecked() ? 1 : 0;
    } else {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, value, Qt::EditRole);
}

bool RecordDelegate::eventFilter(QObject*, QEvent*) { return false; }
