/*
 * Supplies a view's in-place line editor, set up per column by setColumnInput. It loads a cell's
 * edit value and writes back only text the operator changed. Empty text becomes NULL, and so does
 * text in an integer column that does not parse. createEditor records the editor it makes, so
 * openEditor can return it while it exists.
 */
#include "celldelegate.h"

#include <QIntValidator>
#include <QLineEdit>
#include <climits>

void CellDelegate::setColumnInput(int column, int maxLength, bool integer)
{
    m_inputs.insert(column, Input { maxLength, integer });
}

QWidget* CellDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    const Input input = m_inputs.value(index.column());
    if (input.integer)
        editor->setValidator(new QIntValidator(INT_MIN, INT_MAX, editor));
    else if (input.maxLength > 0)
        editor->setMaxLength(input.maxLength);
    // Held in a QPointer, so openEditor returns null once the view deletes this editor.
    m_editor = editor;
    return editor;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(editor);
    const QVariant value = index.data(Qt::EditRole);
    edit->setText(value.isNull() ? QString() : value.toString());
    // Clearing the flag after setText lets setModelData tell a loaded value from an operator's
    // edit.
    edit->setModified(false);
}

void CellDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(editor);
    if (!edit->isModified())
        return;
    const QString text = edit->text();
    QVariant value;
    if (!text.isEmpty()) {
        bool ok = true;
        const int number = text.toInt(&ok);
        if (m_inputs.value(index.column()).integer)
            value = ok ? QVariant(number) : QVariant();
        else
            value = text;
    }
    model->setData(index, value, Qt::EditRole);
    edit->setModified(false);
}
