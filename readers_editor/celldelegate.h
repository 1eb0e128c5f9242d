#pragma once

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

// The in-place editor of the reader grid: a line edit with the column's limit, which writes
// only when the operator changed its text, and stores NULL for empty input.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor of `column` takes at most `maxLength` characters (0: no limit), or a whole
    // number when `integer` is set.
    void setColumnInput(int column, int maxLength, bool integer);
    // The editor open now, if any.
    QWidget* openEditor() const { return m_editor; }

    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    struct Input {
        int maxLength = 0;
        bool integer = false;
    };
    QHash<int, Input> m_inputs;
    mutable QPointer<QWidget> m_editor;
};
