#pragma once

#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

// An operator working the main window while the gates run: the pointer moves to the next of the
// window's buttons at a mouse's report rate (125 a second), each lighting up under it. The
// engine runs on its own thread, so none of this may slow a gate.
class BusyOperator {
public:
    explicit BusyOperator(QWidget& window)
        : m_window(window)
    {
        m_timer.setInterval(8);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { move(); });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    long moves() const { return m_moves; }

private:
    void move()
    {
        const QList<QAbstractButton*> buttons = m_window.findChildren<QAbstractButton*>();
        if (buttons.isEmpty())
            return;
        QAbstractButton* under = buttons[int(m_moves % buttons.size())];
        QTest::mouseMove(under, under->rect().center());
        ++m_moves;
    }

    QWidget& m_window;
    QTimer m_timer;
    long m_moves = 0;
};
