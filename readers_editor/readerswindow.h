#pragma once

#include "readerswindowlayout.h"

#include <QDialog>
#include <QMessageBox>
#include <functional>

class Connection;
class QDataWidgetMapper;
class ReaderDefinitionsModel;
class RowGuardSelectionModel;

// FPReaders, the reader definitions window: the list of PREADER rows (page "Liste") and one
// row's definition with its ten control statements, messages and refusal flags (page
// "Kayit"). Both show the model tPReader on the connection: the grid directly, the record
// page through the widget mapper dsPReader. The model's current row is the one row that may be
// pending, so the grid moves only by asking it (RowGuardSelectionModel), and the grid, the
// mapper and the navigator follow the row the model then reports (showRow).
//
// Made hidden at start-up and kept for the whole run: its page, its selected statement and
// tPReader with its current row and any pending change carry over between showings. Every
// showing opens tPReader (onShown); closing neither saves nor cancels, so a pending change
// stays out of the database until "&Kaydet" or a move to another row saves it. The main
// window shows it with exec() and reloads its reader table from the database afterwards.
//
// A save or delete that the database refuses is shown through the error handler with the
// database's message; the row keeps its state. User-interface thread only.
class ReadersWindow : public QDialog {
    Q_OBJECT

public:
    struct Confirmation {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    using ErrorHandler = std::function<void(const QString& message)>;
    using ConfirmHandler = std::function<QMessageBox::StandardButton(const Confirmation&)>;

    explicit ReadersWindow(Connection& connection, QWidget* parent = nullptr);
    ~ReadersWindow() override;

    // Shows an error to the operator; by default the standard error box (error icon, the
    // message, OK, the application's name as title).
    void setErrorHandler(ErrorHandler showError) { m_showError = std::move(showError); }
    // Asks the operator and returns the button pressed; by default a question box with the
    // given buttons ("&Yes", "&No", "Cancel", "OK").
    void setConfirmHandler(ConfirmHandler confirm) { m_confirm = std::move(confirm); }

    // The checked item of rgSQL, 1..10.
    int statementNumber() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void connectControls();
    void makeModel();
    void bindModel();
    void configureColumns();
    void bindStatement(int k);

    void onShown();
    void addReader();
    void editReader();
    void deleteReader();
    void deleteSelectedReaders();
    void save();
    void cancelEdit();
    void showStatement();

    void handOverInput();
    void showRow(int row);
    bool moveToRow(int row);
    bool deleteRows(const QList<int>& rows);
    bool ensureConnected();
    void report(const QString& message);
    QMessageBox::StandardButton askWithBox(const Confirmation& question);

    Connection& m_connection;
    ReadersWindowControls m_ui;
    ReaderDefinitionsModel* m_model = nullptr; // tPReader
    QDataWidgetMapper* m_mapper; // dsPReader
    RowGuardSelectionModel* m_selection = nullptr;
    ErrorHandler m_showError;
    ConfirmHandler m_confirm;
};
