#pragma once

#include <QItemDelegate>

// The delegate of dsPReader, the widget mapper of the record page. It moves values between
// the model and plain Qt controls the way the station stores them:
//   QLineEdit - empty input stores NULL; with a QIntValidator the input is a whole number;
//   MemoEdit  - CR LF between lines, empty text stores NULL;
//   QCheckBox - stores 1 when ticked and 0 when not; any other value (NULL included) shows
//               unticked.
// Only a control the operator changed writes its value back, so showing a row and leaving it
// untouched never alters it (a NULL stays NULL, and the row stays in Browse). It leaves keys
// alone: Esc and Tab reach the window.
class RecordDelegate : public QItemDelegate {
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Shows `value` in `control` as setEditorData does, and forgets any change.
    static void showValue(QWidget* control, const QVariant& value);
    static bool ticked(const QVariant& value);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};
