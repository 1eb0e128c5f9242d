#pragma once

class MemoEdit;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class ReaderGrid;

// The controls of the reader definitions window that its handlers use, as built by
// buildReadersWindow. The comments give each control's objectName.
struct ReadersWindowControls {
    QTabWidget* pages; // PC
    QWidget* listPage; // TSG, "Liste"
    QWidget* recordPage; // TSR, "Kayit"

    ReaderGrid* grid; // DBG
    QPushButton* addButton; // NewRec, "&Ekle    "
    QPushButton* editButton; // EditRec, "&Yenile"
    QPushButton* deleteButton; // DeleteRec, " &Sil  "
    QPushButton* closeButton; // BtnPost, "&Kapat"

    QLineEdit* readerIdEdit; // DBEdit1, RID
    QLineEdit* departmentEdit; // DBEdit2, DEPKODU
    QCheckBox* exitCheckBox; // DBCheckBox1, CKONTROL
    QToolButton* firstButton; // nbFirst, in DBNavigator1
    QToolButton* priorButton; // nbPrior
    QToolButton* nextButton; // nbNext
    QToolButton* lastButton; // nbLast
    QButtonGroup* statementItems; // the items of rgSQL, with the ids 1 to 10
    MemoEdit* statementEdit; // mmSQL, SQLk
    QCheckBox* refuseOnRowBox; // mmTAc, KAYITDONSUNk
    MemoEdit* messageEdit; // mmMSG, MSGk
    QPushButton* saveButton; // BtnKaydet, "&Kaydet"
    QPushButton* cancelButton; // BtnVazgec, "&Vazgeç"
};

// Builds the window's controls at their pixel positions, with their fonts, colours, texts
// and pictures, into `window`, and names the window FPReaders. Only layout: nothing is
// connected and no data is bound. The record page is the current page.
ReadersWindowControls buildReadersWindow(QDialog* window);
