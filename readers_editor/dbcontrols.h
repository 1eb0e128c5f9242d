#pragma once

#include <QCheckBox>
#include <QItemDelegate>
#include <QLineEdit>
#include <QPlainTextEdit>

// The data-bound controls of the record page, bound to a column through a QDataWidgetMapper
// that uses RecordDelegate. Each shows its column's value and remembers whether the operator
// changed it since; only a changed control writes its value back, so showing a row and
// leaving it untouched never alters it (a NULL stays NULL).
class DataControl {
public:
    virtual ~DataControl() = default;
    virtual QVariant fieldValue() const = 0;
    // Shows `value` and forgets any change.
    virtual void setFieldValue(const QVariant& value) = 0;
    virtual bool fieldModified() const = 0;
    virtual void clearFieldModified() = 0;
};

// An edit box. Empty input stores NULL; with `integer` set the input is a whole number.
class DBEdit : public QLineEdit, public DataControl {
    Q_OBJECT

public:
    explicit DBEdit(bool integer, QWidget* parent = nullptr);
    QVariant fieldValue() const override;
    void setFieldValue(const QVariant& value) override;
    bool fieldModified() const override { return isModified(); }
    void clearFieldModified() override { setModified(false); }

private:
    bool m_integer;
};

// A memo. Lines are stored with CR LF between them, as the engine folds them; empty text
// stores NULL. maxLength, when above 0, counts the stored characters (a line break is two)
// and cuts what the operator types or pastes beyond it.
class DBMemo : public QPlainTextEdit, public DataControl {
    Q_OBJECT

public:
    explicit DBMemo(QWidget* parent = nullptr);
    QVariant fieldValue() const override;
    void setFieldValue(const QVariant& value) override;
    bool fieldModified() const override { return document()->isModified(); }
    void clearFieldModified() override { document()->setModified(false); }

    void setMaxLength(int length) { m_maxLength = length; }
    int maxLength() const { return m_maxLength; }
    // Places the first character of the text at `origin` within the memo's outer rectangle.
    void setTextOrigin(QPoint origin);

    static QString toStored(const QString& text);
    static QString fromStored(const QString& value);

private:
    void limitLength(int position, int added);

    int m_maxLength = 0;
    bool m_limiting = false;
    QPoint m_lastChange; // position and length of the last insertion
};

// A check box that stores 1 when ticked and 0 when not; any other value (NULL included)
// shows unticked.
class DBCheckBox : public QCheckBox, public DataControl {
    Q_OBJECT

public:
    explicit DBCheckBox(const QString& text, QWidget* parent = nullptr);
    QVariant fieldValue() const override;
    void setFieldValue(const QVariant& value) override;
    bool fieldModified() const override { return m_modified; }
    void clearFieldModified() override { m_modified = false; }

    static bool ticked(const QVariant& value);

private:
    bool m_modified = false;
};

// Moves values between DataControls and the model for a QDataWidgetMapper. It leaves keys
// alone (Esc and Tab reach the window) and writes only what the operator changed.
class RecordDelegate : public QItemDelegate {
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};
