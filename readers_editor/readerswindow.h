#pragma once

#include <QDialog>
#include <QMessageBox>
#include <functional>

#include "readerdataset.h"

class DBCheckBox;
class DBEdit;
class DBGrid;
class DBMemo;
class DBNavigator;
class QButtonGroup;
class QDataWidgetMapper;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class RowGuardSelectionModel;
class Connection;

// readersWindow, the reader definitions window: the list of PREADER rows (page "Liste") and one
// row's definition with its ten control statements, messages and refusal flags (page
// "Kayit"), both bound to the dataset tPReader on connection's connection through dsPReader (a
// widget mapper for the record page, the grid's selection model for the list).
//
// Made hidden at start-up and kept for the whole run: its page, its selected statement and
// tPReader with its current row and any pending change carry over between showings. Every
// showing opens tPReader (onShown); closing neither saves nor cancels, so a pending change
// stays out of the database until "&Kaydet" or a move to another row saves it. The main
// window shows it with exec() and reloads its reader table from the database afterwards.
//
// A save or delete that the database refuses is shown through ShowError with the database's
// message; the row keeps its state. User-interface thread only.
class ReadersWindow : public QDialog {
    Q_OBJECT

public:
    explicit ReadersWindow(Connection& connection, QWidget* parent = nullptr);
    ~ReadersWindow() override;

    // Shows an error to the operator; by default the standard error box (error icon, the
    // message, OK, the application's name as title). Tests replace it.
    std::function<void(const QString& message)> ShowError;

    struct Confirmation {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    // Asks the operator; by default a question box with the given buttons ("&Yes", "&No",
    // "Cancel", "OK"). Returns the button pressed. Tests replace it.
    std::function<QMessageBox::StandardButton(const Confirmation& question)> Confirm;

    void onShown();
    void NewRecClick();
    void EditRecClick();
    void DeleteRecClick();
    void BtnKaydetClick();
    void BtnVazgecClick();
    void rgSQLClick();
    // Ctrl+Delete in the grid: after a confirmation, the current row or all selected rows.
    void DBGDeleteRecords();

    // The checked item of rgSQL, 1..10.
    int statementNumber() const;
    QRadioButton* rgSQLItem(int k) const;

    QTabWidget* PC;
    QWidget* TSG; // "Liste"
    QWidget* TSR; // "Kayit"

    QLabel* PFilter;
    DBGrid* DBG;
    QGroupBox* GBALt;
    QLabel* LCount;
    QPushButton* NewRec; // "&Ekle    "
    QPushButton* EditRec; // "&Yenile"
    QPushButton* DeleteRec; // " &Sil  "
    QPushButton* BtnPost; // "&Kapat"

    QPushButton* BtnKaydet; // "&Kaydet"
    QPushButton* BtnVazgec; // "&Vazgeç"
    DBEdit* DBEdit1; // RID
    DBEdit* DBEdit2; // DEPKODU
    DBCheckBox* DBCheckBox1; // CKONTROL
    DBNavigator* DBNavigator1;
    QGroupBox* rgSQL;
    DBMemo* mmSQL; // SQLk
    DBCheckBox* mmTAc; // KAYITDONSUNk
    DBMemo* mmMSG; // MSGk

    ReaderDataset* tPReader;
    QDataWidgetMapper* dsPReader;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildListPage();
    QWidget* buildRecordPage();
    QWidget* buildRecordPanel(QWidget* parent);
    QWidget* buildStatementEditor(QWidget* parent);
    void bindDataset();
    void configureColumns();
    void bindStatement(int k);
    void updateRecord();
    void currentRowChanged(int row);
    bool moveToRow(int row);
    bool deleteRows(const QList<int>& rows);
    bool ensureConnected();
    void report(const QString& message);

    Connection& m_FDM;
    QButtonGroup* m_statements;
    RowGuardSelectionModel* m_selection = nullptr;
};
