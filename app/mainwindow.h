#pragma once

#include "stationview.h"

#include <QMainWindow>
#include <QPalette>
#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QDialog;
class QGroupBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class EngineThread;
class Settings;
class Kdt4000TestWindow;
class Journal;
class HistoryWindow;

// mainWindow, the operator's main window: a status panel per reader (R1..R12) beside the radio
// group of the reader being polled, the colour legend, the reading log Memo1, the message
// board Memo2, six buttons and Timer1.
//
// The window builds its controls, and its event handlers pass the operator's commands on to
// the engine in a few lines each. Start-up hands it the parts the handlers work on (attach),
// which also connects the buttons and Timer1; before that the buttons do nothing. The gate
// engine runs on a thread of its own: its commands are queued to it and return at once, and
// what it shows reaches the window through StationView, handed over on this thread. A
// command's error comes back from the engine and is shown here, as the handler would have.
// Every control carries its designer name as object name. Used on the window's thread only.
//
// Closing the window stops the scanning loop after the visit under way.
class MainWindow : public QMainWindow, public StationView {
    Q_OBJECT

public:
    static constexpr int PanelCount = StationView::PanelCount;
    // The most lines the message board and the reading log keep; older lines go first.
    static constexpr int BoardLineLimit = 200;
    static constexpr int LogLineLimit = 1000;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The message boxes and the input box of the handlers. The defaults show Qt dialogs
    // over this window; tests answer them instead.
    struct Dialogs {
        // A plain message box with an OK button, titled with the application's title.
        std::function<void(const QString& text)> showMessage;
        // The application's standard error box: error icon, the message, an OK button, the
        // application's title.
        std::function<void(const QString& text)> showError;
        // A masked input box with OK and Cancel, an empty default and at most 255
        // characters: the text typed, or an empty text on Cancel.
        std::function<QString(const QString& caption, const QString& prompt)> inputQuery;
    };
    // Replaces the boxes whose member is set.
    void setDialogs(const Dialogs& replacements);
    const Dialogs& dialogs() const { return m_dialogs; }

    // The executable's name without its extension: the title of every message box.
    static QString applicationTitle();
    // The text that opens the reader definitions, compared whole and case-sensitively.
    static constexpr const char* AccessCode = "27063914";

    // Gives the handlers the engine, the settings and the reader definitions window, and
    // connects the buttons, Timer1 and the engine's errors. Called once, before the window is
    // first shown; all three must outlive the window.
    void attach(EngineThread& engine, Settings& settings, QDialog& readersWindow);

    // Where the window records what the operator did (pulses by hand, access codes right or
    // wrong); may stay unset.
    void setJournal(Journal* journal) { m_journal = journal; }

    // The event handlers. They may raise StationError; runHandler shows what escapes them.
    void onShown();
    void openPort(); // "AÇ PORT"
    void startScanning(); // "Tarama"
    void stopScanning(); // "Taramayı Durdur"
    void openReaderDefinitions(); // "Card Reader Ayarları"
    void openSettingsFile(); // "Çalışma Parametreleri"
    void openDeviceTest(); // "KDT-4000"
    void openHistory(); // "Geçmiş"
    void restartScanningOnTimer();

    // The application's standard error handling: runs the handler and shows an error that
    // escapes it in the standard error box; the program goes on.
    void runHandler(void (MainWindow::*handler)());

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
    void setPanelState(int k, PanelState state) override;
    void setPanelCaption(int k, const QString& caption) override;
    void selectRadioItem(int i) override;
    void appendLog(const QString& line) override;
    int logLineCount() const override;
    void clearLog() override;
    void appendBoard(const QString& line) override;
    void showNotice(const QString& text) override;
    void betweenVisits() override { }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The one window that is not modal ("errorNotice"): the latest message and how often it
    // came.
    void showNoticeWindow(const QString& message);
    QWidget* buildTopBand();
    QWidget* buildLeftColumn();
    QWidget* buildLegend(QWidget* parent);

    Dialogs m_dialogs;

    QPushButton* m_openPortButton; // Button1, "AÇ PORT"
    QPushButton* m_scanButton; // btnTarama, "Tarama"
    QPushButton* m_stopButton; // Button3, "Taramayı Durdur"
    QToolButton* m_readersButton; // SpeedButton1, "Card Reader Ayarları"
    QToolButton* m_settingsButton; // SpeedButton2, "Çalışma Parametreleri"
    QPushButton* m_deviceTestButton; // Button2, "KDT-4000"
    QPushButton* m_historyButton; // btnGecmis, "Geçmiş"
    QGroupBox* m_radioGroup; // RadioGroup1
    QButtonGroup* m_radioItems;
    std::array<QRadioButton*, PanelCount> m_radioButtons {};
    std::array<QLabel*, PanelCount> m_panels {}; // R1..R12
    std::array<std::optional<PanelState>, PanelCount> m_shownStates {};
    std::array<std::optional<QPalette>, PanelStateCount> m_statePalettes {};
    QPlainTextEdit* m_readingLog; // Memo1
    QPlainTextEdit* m_messageBoard; // Memo2
    QTimer* m_restartTimer; // Timer1: starts scanning again a minute after the readers window
    Kdt4000TestWindow* m_deviceTestWindow = nullptr; // FTestMainKDT, made at its first use
    HistoryWindow* m_historyWindow = nullptr; // made at its first use
    QMessageBox* m_errorNotice = nullptr; // made at the first error while scanning
    QString m_lastError;
    int m_errorRepeats = 0;

    Journal* m_journal = nullptr;
    // The access code typed into the box right? The journal records the answer, never the code.
    bool accessGranted();
    EngineThread* m_engine = nullptr;
    Settings* m_settings = nullptr;
    QDialog* m_readersWindow = nullptr;
};
