#pragma once

#include "stationview.h"

#include <QMainWindow>
#include <array>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

// FMain, the operator's main window: a status panel per reader (R1..R12) beside the radio
// group of the reader being polled, the colour legend, the reading log Memo1, the message
// board Memo2, six buttons and Timer1.
//
// The window only builds its controls; the buttons' clicked() signals and Timer1's
// timeout() are connected by the start-up code. The gate engine reaches the window through
// StationView. Every control carries its designer name as object name. Used on the
// user-interface thread only.
class TFMain : public QMainWindow, public StationView {
    Q_OBJECT

public:
    static constexpr int PanelCount = 12;

    explicit TFMain(QWidget* parent = nullptr);
    ~TFMain() override;

    // The program's icon, also the icon of this window.
    static QIcon programIcon();

    // Panel Rk, k = 1..12; nullptr for any other k.
    QLabel* panel(int k) const;
    QColor panelColor(int k) const;
    QString panelCaption(int k) const;
    // The checked item of RadioGroup1, 0..11, or -1 when none is checked.
    int radioItemIndex() const;
    QRadioButton* radioItem(int i) const;

    // StationView
    void setPanelColor(int k, const QColor& color) override;
    void setPanelCaption(int k, const QString& caption) override;
    void selectRadioItem(int i) override;
    void appendLog(const QString& line) override;
    int logLineCount() const override;
    void clearLog() override;
    void appendBoard(const QString& line) override;
    void processPendingEvents() override;

    QPushButton* Button1; // "AÇ PORT"
    QPushButton* btnTarama; // "Tarama"
    QPushButton* Button3; // "Taramayı Durdur"
    QToolButton* SpeedButton1; // "Card Reader Ayarları"
    QToolButton* SpeedButton2; // "Çalışma Parametreleri"
    QPushButton* Button2; // "KDT-4000"

    QGroupBox* RadioGroup1;
    QLabel* R1;
    QLabel* R2;
    QLabel* R3;
    QLabel* R4;
    QLabel* R5;
    QLabel* R6;
    QLabel* R7;
    QLabel* R8;
    QLabel* R9;
    QLabel* R10;
    QLabel* R11;
    QLabel* R12;

    QPlainTextEdit* Memo1; // the reading log
    QPlainTextEdit* Memo2; // the message board
    QTimer* Timer1;

private:
    QWidget* buildTopBand();
    QWidget* buildLeftColumn();
    QWidget* buildLegend(QWidget* parent);

    QButtonGroup* radioItems;
    std::array<QRadioButton*, PanelCount> radioButtons {};
    std::array<QLabel*, PanelCount> panels {};
};
