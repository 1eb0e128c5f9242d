#pragma once

#include <QWidget>

class QToolButton;

// DBNavigator1: the buttons first, prior, next and last, side by side over the whole width.
// It only reports the button pressed; setPosition enables the buttons that lead somewhere.
class DBNavigator : public QWidget {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last };

    explicit DBNavigator(QWidget* parent = nullptr);

    // `row` of `count` rows is current (-1 for none).
    void setPosition(int row, int count);
    QToolButton* button(Button which) const { return m_buttons[which]; }

signals:
    void clicked(DBNavigator::Button button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_buttons[4];
};
