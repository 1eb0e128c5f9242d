/*
 * Builds a row of four tool buttons with painted arrow icons, reports each click as clicked with
 * the button's enum value, and enables buttons from the current position. The loop index doubles
 * as the Button value, so names, tips and m_buttons follow the enum order First, Prior, Next,
 * Last. resizeEvent lays out the buttons itself in four shares of the width.
 */
#include "dbnavigator.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// A triangle pointing left or right, with a bar on its far side for first and last.
QIcon glyph(DBNavigator::Button which)
{
    // A 16 by 16 transparent pixmap: the triangle spans x 5 to 11, and the bar sits outside it at
    // x 3 to 5 or 11 to 13.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const bool left = which == DBNavigator::First || which == DBNavigator::Prior;
    const bool bar = which == DBNavigator::First || which == DBNavigator::Last;
    QPainterPath triangle;
    if (left) {
        triangle.moveTo(11, 3);
        triangle.lineTo(11, 13);
        triangle.lineTo(5, 8);
    } else {
        triangle.moveTo(5, 3);
        triangle.lineTo(5, 13);
        triangle.lineTo(11, 8);
    }
    triangle.closeSubpath();
    painter.drawPath(triangle);
    if (bar)
        painter.drawRect(left ? QRectF(3, 3, 2, 10) : QRectF(11, 3, 2, 10));
    return QIcon(pixmap);
}

}

DBNavigator::DBNavigator(QWidget* parent)
    : QWidget(parent)
{
    const char* names[] = { "nbFirst", "nbPrior", "nbNext", "nbLast" };
    const char* tips[] = { "First record", "Prior record", "Next record", "Last record" };
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(names[i]));
        button->setToolTip(QLatin1String(tips[i]));
        button->setIcon(glyph(Button(i)));
        // Like the rest of the record page, the buttons leave the focus where the operator
        // was typing.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, i] { emit clicked(Button(i)); });
        m_buttons[i] = button;
    }
    // No row is current at the start, so all four buttons begin disabled.
    setPosition(-1, 0);
}

void DBNavigator::setPosition(int row, int count)
{
    // Example: row 0 of 3 enables only Next and Last, and row 2 of 3 only First and Prior. A
    // single row, or row -1, disables all four.
    const bool valid = row >= 0 && row < count;
    m_buttons[First]->setEnabled(valid && row > 0);
    m_buttons[Prior]->setEnabled(valid && row > 0);
    m_buttons[Next]->setEnabled(valid && row < count - 1);
    m_buttons[Last]->setEnabled(valid && row < count - 1);
}

void DBNavigator::resizeEvent(QResizeEvent*)
{
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        // Edges come from the total width, so rounding leaves no gap. At width 10 the buttons get
        // 2, 3, 2 and 3 pixels.
        const int right = width() * (i + 1) / 4;
        m_buttons[i]->setGeometry(left, 0, right - left, height());
        left = right;
    }
}
