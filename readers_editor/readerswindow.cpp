#include "readerswindow.h"

#include "dbcontrols.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "editorfont.h"

#include <connection.h>
#include <stationerror.h>

#include <QButtonGroup>
#include <QDataWidgetMapper>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int StatementCount = 10;

const QColor StatementColor(255, 128, 128);
const QColor MessageColor(128, 255, 128);

// The database-wait cursor while a statement runs.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Tabs of a fixed 60 x 15 pixels.
class FixedTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int) const override { return { 60, 15 }; }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget* parent)
        : QTabWidget(parent)
    {
        auto* bar = new FixedTabBar(this);
        bar->setAttribute(Qt::WA_Hover);
        setTabBar(bar);
    }
};

enum class Glyph { Add, Edit, Delete, Close, Save, Cancel };

// The pictures of the buttons, drawn so that they look the same on every desktop.
QIcon glyph(Glyph kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    auto pen = [&p](const QColor& color, qreal width) {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    };
    switch (kind) {
    case Glyph::Add:
        pen(QColor(0, 128, 0), 3);
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        break;
    case Glyph::Edit: {
        QPainterPath pencil;
        pencil.moveTo(11, 1.5);
        pencil.lineTo(14.5, 5);
        pencil.lineTo(5.5, 14);
        pencil.lineTo(1.5, 14.5);
        pencil.lineTo(2, 10.5);
        pencil.closeSubpath();
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(QColor(240, 180, 40));
        p.drawPath(pencil);
        break;
    }
    case Glyph::Delete:
        pen(QColor(200, 0, 0), 3);
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Glyph::Close:
        pen(QColor(96, 64, 32), 1.5);
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        pen(QColor(0, 0, 160), 2);
        p.drawLine(QPointF(6, 8), QPointF(14, 8));
        p.drawLine(QPointF(11, 5), QPointF(14, 8));
        p.drawLine(QPointF(11, 11), QPointF(14, 8));
        break;
    case Glyph::Save:
        pen(QColor(0, 128, 0), 3);
        p.drawLine(QPointF(2.5, 8.5), QPointF(6.5, 12.5));
        p.drawLine(QPointF(6.5, 12.5), QPointF(13.5, 3.5));
        break;
    case Glyph::Cancel:
        pen(QColor(200, 0, 0), 2);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
        break;
    }
    return QIcon(pixmap);
}

QLabel* label(const QString& text, QWidget* parent, int left, int top, const QFont* font = nullptr)
{
    auto* result = new QLabel(text, parent);
    if (font)
        result->setFont(*font);
    result->adjustSize();
    result->move(left, top);
    return result;
}

QFrame* panel(QWidget* parent, const char* name)
{
    auto* result = new QFrame(parent);
    result->setObjectName(QLatin1String(name));
    result->setFrameStyle(QFrame::Panel | QFrame::Raised);
    result->setLineWidth(1);
    return result;
}

QFrame* sunkenRule(QWidget* parent, QFrame::Shape shape, const QRect& geometry)
{
    auto* rule = new QFrame(parent);
    rule->setFrameStyle(shape | QFrame::Sunken);
    rule->setLineWidth(1);
    rule->setGeometry(geometry);
    return rule;
}

void setBase(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    // The margin between frame and text shows the same colour.
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}

ReadersWindow::ReadersWindow(Connection& connection, QWidget* parent)
    : QDialog(parent)
    , m_FDM(connection)
{
    setObjectName(QStringLiteral("FPReaders"));
    setWindowTitle(QStringLiteral("FPReaders"));
    setFont(EditorFont::standard());
    move(192, 93);
    resize(804, 561);

    PC = new PageControl(this);
    PC->setObjectName(QStringLiteral("PC"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PC);
    TSG = buildListPage();
    TSR = buildRecordPage();
    PC->addTab(TSG, QStringLiteral("Liste"));
    PC->addTab(TSR, QStringLiteral("Kayit"));
    // The window first opens on the record page.
    PC->setCurrentWidget(TSR);
    // Switching pages saves nothing; the record page's input stays pending in the row.
    connect(PC, &QTabWidget::currentChanged, this, [this] { updateRecord(); });

    tPReader = new ReaderDataset(m_FDM.DB(), this);
    tPReader->setObjectName(QStringLiteral("tPReader"));
    dsPReader = new QDataWidgetMapper(this);
    dsPReader->setObjectName(QStringLiteral("dsPReader"));
    dsPReader->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    dsPReader->setItemDelegate(new RecordDelegate(dsPReader));
    bindDataset();

    ShowError = [this](const QString& message) {
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), message);
    };
    Confirm = [this](const Confirmation& question) {
        QMessageBox box(
            QMessageBox::Question, question.title, question.text, question.buttons, this);
        const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
            { QMessageBox::Yes, "&Yes" },
            { QMessageBox::No, "&No" },
            { QMessageBox::Ok, "OK" },
            { QMessageBox::Cancel, "Cancel" },
        };
        for (const auto& [button, text] : texts) {
            if (QAbstractButton* shown = box.button(button))
                shown->setText(QLatin1String(text));
        }
        box.setDefaultButton(
            question.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
        return QMessageBox::StandardButton(box.exec());
    };
}

ReadersWindow::~ReadersWindow() = default;

QWidget* ReadersWindow::buildListPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TSG"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PFilter = new QLabel(QStringLiteral("CARD READER TANIMLARI"), page);
    PFilter->setObjectName(QStringLiteral("PFilter"));
    PFilter->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PFilter->setAlignment(Qt::AlignCenter);
    PFilter->setFont(EditorFont::arial(19));
    PFilter->setFixedHeight(40);
    QPalette navy = PFilter->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    PFilter->setPalette(navy);
    layout->addWidget(PFilter);

    DBG = new DBGrid(page);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setFont(EditorFont::arial(12, true));
    DBG->horizontalHeader()->setFont(EditorFont::arial(12));
    DBG->verticalHeader()->setFont(EditorFont::arial(12));
    DBG->verticalHeader()->setDefaultSectionSize(18);
    DBG->verticalHeader()->setFixedWidth(16);
    connect(DBG, &DBGrid::deleteRequested, this, &ReadersWindow::DBGDeleteRecords);
    layout->addWidget(DBG, 1);

    auto* buttonBar = panel(page, "pnlButtons");
    buttonBar->setFixedHeight(52);
    auto button = [buttonBar](const QString& text, const char* name, int left, Glyph picture) {
        auto* result = new QPushButton(glyph(picture), text, buttonBar);
        result->setObjectName(QLatin1String(name));
        result->setFont(EditorFont::arial(12, true));
        result->setGeometry(left, 10, 75, 36);
        result->setFocusPolicy(Qt::NoFocus);
        result->setAutoDefault(false);
        return result;
    };
    NewRec = button(QStringLiteral("&Ekle    "), "NewRec", 3, Glyph::Add);
    EditRec = button(QStringLiteral("&Yenile"), "EditRec", 80, Glyph::Edit);
    DeleteRec = button(QStringLiteral(" &Sil  "), "DeleteRec", 158, Glyph::Delete);
    BtnPost = button(QStringLiteral("&Kapat"), "BtnPost", 706, Glyph::Close);
    connect(NewRec, &QPushButton::clicked, this, &ReadersWindow::NewRecClick);
    connect(EditRec, &QPushButton::clicked, this, &ReadersWindow::EditRecClick);
    connect(DeleteRec, &QPushButton::clicked, this, &ReadersWindow::DeleteRecClick);
    connect(BtnPost, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttonBar);

    GBALt = new QGroupBox(page);
    GBALt->setObjectName(QStringLiteral("GBALt"));
    GBALt->setFixedHeight(36);
    // Its designer caption; nothing in the window changes it.
    LCount = label(QStringLiteral("LCount"), GBALt, 8, 12);
    LCount->setObjectName(QStringLiteral("LCount"));
    layout->addWidget(GBALt);
    return page;
}

QWidget* ReadersWindow::buildRecordPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TSR"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* area = new QWidget(page);
    buildRecordPanel(area)->setGeometry(24, 16, 729, 425);
    layout->addWidget(area, 1);

    auto* bottom = panel(page, "pnlBottom");
    bottom->setFixedHeight(54);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 10, 8, 11);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto button = [bottom](const QString& text, const char* name, Glyph picture) {
        auto* result = new QPushButton(glyph(picture), text, bottom);
        result->setObjectName(QLatin1String(name));
        result->setFixedSize(80, 33);
        result->setAutoDefault(false);
        return result;
    };
    BtnKaydet = button(QStringLiteral("&Kaydet"), "BtnKaydet", Glyph::Save);
    BtnVazgec = button(QStringLiteral("&Vazgeç"), "BtnVazgec", Glyph::Cancel);
    buttons->addWidget(BtnKaydet);
    buttons->addWidget(BtnVazgec);
    connect(BtnKaydet, &QPushButton::clicked, this, &ReadersWindow::BtnKaydetClick);
    connect(BtnVazgec, &QPushButton::clicked, this, &ReadersWindow::BtnVazgecClick);
    layout->addWidget(bottom);
    return page;
}

QWidget* ReadersWindow::buildRecordPanel(QWidget* parent)
{
    auto* record = panel(parent, "pnlRecord");

    auto* top = panel(record, "pnlTop");
    top->setGeometry(1, 1, 727, 64);
    label(QStringLiteral("Card Reader ID"), top, 16, 12);
    DBEdit1 = new DBEdit(true, top);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setGeometry(120, 8, 121, 21);
    label(QStringLiteral("Departman Kodu"), top, 16, 36);
    DBEdit2 = new DBEdit(false, top);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setGeometry(120, 32, 121, 21);
    DBEdit2->setMaxLength(5);
    DBCheckBox1 = new DBCheckBox(QStringLiteral("Giris Cikis Kontrolu Yapilacak"), top);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->adjustSize();
    DBCheckBox1->move(256, 35);
    DBNavigator1 = new DBNavigator(top);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(481, 4, 224, 57);
    connect(DBNavigator1, &DBNavigator::clicked, this, [this](DBNavigator::Button which) {
        const int row = tPReader->currentRow();
        const int last = int(tPReader->rowCount()) - 1;
        const int target[] = { 0, row - 1, row + 1, last };
        if (target[which] >= 0 && target[which] <= last)
            moveToRow(target[which]);
    });

    rgSQL = new QGroupBox(QStringLiteral("Kontrol SQL leri"), record);
    rgSQL->setObjectName(QStringLiteral("rgSQL"));
    rgSQL->setFont(EditorFont::arial(12, true));
    rgSQL->setGeometry(1, 65, 119, 359);
    m_statements = new QButtonGroup(this);
    // The items share the group's height evenly below its caption.
    const int itemsTop = 22;
    const int itemHeight = (rgSQL->height() - itemsTop - 4) / StatementCount;
    for (int k = 1; k <= StatementCount; ++k) {
        auto* item = new QRadioButton(QStringLiteral("%1.Kontrol SQL").arg(k), rgSQL);
        item->setObjectName(QStringLiteral("rgSQLItem%1").arg(k));
        item->setGeometry(4, itemsTop + itemHeight * (k - 1) + (itemHeight - 20) / 2, 113, 20);
        m_statements->addButton(item, k);
    }
    m_statements->button(1)->setChecked(true);
    connect(m_statements, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rgSQLClick();
    });

    buildStatementEditor(record)->setGeometry(120, 65, 608, 359);
    return record;
}

QWidget* ReadersWindow::buildStatementEditor(QWidget* parent)
{
    auto* editor = panel(parent, "pnlStatement");

    label(QStringLiteral("Kontrol SQL'i"), editor, 9, 5);
    mmSQL = new DBMemo(editor);
    mmSQL->setObjectName(QStringLiteral("mmSQL"));
    mmSQL->setGeometry(104, 8, 494, 108);
    setBase(mmSQL, StatementColor);

    mmTAc = new DBCheckBox(
        QString::fromUtf8("Sql'deki cümle turnikeyi açmamak için bir koşulsa işaretleyiniz..."),
        editor);
    mmTAc->setObjectName(QStringLiteral("mmTAc"));
    mmTAc->setGeometry(104, 118, 377, 17);

    label(QStringLiteral("Mesaj"), editor, 9, 145);
    label(QString::fromUtf8("Görüntülenecek"), editor, 9, 168);

    // The ruler marks the message area out as 21 columns by 7 lines, in the memo's font.
    const QFont messageFont = EditorFont::courier(19, true);
    auto* ruler = label(QStringLiteral("123456789012345678901"), editor, 108, 166, &messageFont);
    ruler->setObjectName(QStringLiteral("lblRuler"));
    ruler->resize(ruler->width(), 19);
    const int lineTops[] = { 187, 210, 232, 254, 275, 297, 320 };
    for (int line = 1; line <= 7; ++line) {
        auto* number = label(QString::number(line), editor, 88, lineTops[line - 1], &messageFont);
        number->setObjectName(QStringLiteral("lblLine%1").arg(line));
        number->resize(number->width(), 21);
    }

    mmMSG = new DBMemo(editor);
    mmMSG->setObjectName(QStringLiteral("mmMSG"));
    mmMSG->setGeometry(104, 185, 240, 160);
    mmMSG->setFont(messageFont);
    mmMSG->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmMSG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmMSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmMSG->setMaxLength(255);
    mmMSG->setTextOrigin(QPoint(4, 2));
    setBase(mmMSG, MessageColor);

    sunkenRule(editor, QFrame::VLine, QRect(350, 159, 3, 199));
    sunkenRule(editor, QFrame::HLine, QRect(-2, 159, 354, 3));

    const QFont legendFont = EditorFont::courier(12);
    const struct {
        const char* text;
        int left;
        int top;
    } legend[] = {
        { "Kontrol SQL değişkenleri", 389, 162 },
        { "-------------------------------", 365, 174 },
        { "XCARDID = Okunan kart id si", 365, 190 },
        { "XBUGUN  = Okuma tarihi", 365, 206 },
        { "XBUSAAT = Okuma saati", 365, 222 },
        { "XKGUN   = Haftanın kaçıncı günü", 365, 238 },
        { "XUYETIP = Uyelik Tipi", 365, 254 },
        { "XDEPARTMAN = Okutulan departman", 365, 270 },
        { "Mesaj değişkenleri", 408, 298 },
        { "-------------------------------", 365, 306 },
        { "XADSOYADnn = Uye Ad ve Soyadi", 365, 322 },
        { "nn = karakter uzunluğu", 445, 337 },
    };
    int n = 1;
    for (const auto& line : legend) {
        auto* text = label(QString::fromUtf8(line.text), editor, line.left, line.top, &legendFont);
        text->setObjectName(QStringLiteral("lblLegend%1").arg(n++));
    }
    // The memos lie over the ruler's lower edge, so that a click there reaches them.
    mmSQL->raise();
    mmMSG->raise();
    return editor;
}

void ReadersWindow::bindDataset()
{
    tPReader->UpdateRecord = [this] { updateRecord(); };
    connect(tPReader, &ReaderDataset::currentRowChanged, this, &ReadersWindow::currentRowChanged);

    QItemSelectionModel* previous = DBG->selectionModel();
    DBG->setModel(tPReader);
    delete previous;
    previous = DBG->selectionModel();
    m_selection = new RowGuardSelectionModel(tPReader, DBG);
    DBG->setSelectionModel(m_selection);
    delete previous;
    m_selection->changeRow = [this](int row) {
        moveToRow(row);
        return tPReader->currentRow();
    };
    dsPReader->setModel(tPReader);
    currentRowChanged(tPReader->currentRow());
}

void ReadersWindow::configureColumns()
{
    const struct {
        const char* name;
        int width;
        int maxLength;
        bool integer;
    } columns[] = {
        { "ID", 64, 0, true },
        { "RID", 64, 0, true },
        { "DEPKODU", 102, 5, false },
        { "GC", 68, 5, false },
        { "CKONTROL", 107, 0, true },
    };
    QHeaderView* header = DBG->horizontalHeader();
    for (int c = 0; c < tPReader->columnCount(); ++c)
        DBG->setColumnHidden(c, true);
    int visual = 0;
    for (const auto& column : columns) {
        const int c = tPReader->fieldIndex(QLatin1String(column.name));
        if (c < 0)
            continue;
        DBG->setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), visual++);
        DBG->setColumnWidth(c, column.width);
        DBG->setColumnInput(c, column.maxLength, column.integer);
    }

    dsPReader->addMapping(DBEdit1, tPReader->fieldIndex(QStringLiteral("RID")));
    dsPReader->addMapping(DBEdit2, tPReader->fieldIndex(QStringLiteral("DEPKODU")));
    dsPReader->addMapping(DBCheckBox1, tPReader->fieldIndex(QStringLiteral("CKONTROL")));
    bindStatement(statementNumber());
}

void ReadersWindow::bindStatement(int k)
{
    const std::pair<QWidget*, QString> bindings[] = {
        { mmSQL, QStringLiteral("SQL%1").arg(k) },
        { mmMSG, QStringLiteral("MSG%1").arg(k) },
        { mmTAc, QStringLiteral("KAYITDONSUN%1").arg(k) },
    };
    for (const auto& [control, column] : bindings) {
        const int section = tPReader->fieldIndex(column);
        if (section >= 0)
            dsPReader->addMapping(control, section);
        else
            dsPReader->removeMapping(control);
    }
    currentRowChanged(tPReader->currentRow());
}

int ReadersWindow::statementNumber() const
{
    const int k = m_statements->checkedId();
    return k >= 1 ? k : 1;
}

QRadioButton* ReadersWindow::rgSQLItem(int k) const
{
    return qobject_cast<QRadioButton*>(m_statements->button(k));
}

void ReadersWindow::onShown()
{
    try {
        BusyCursor busy;
        m_FDM.ensureConnected();
    } catch (const StationError& error) {
        report(error.message());
        return;
    }
    if (tPReader->active())
        return;
    if (tPReader->database().driver() != m_FDM.DB().driver()) {
        // The connection was made anew since the window was built (or was not there yet).
        tPReader->disconnect(this);
        tPReader->deleteLater();
        tPReader = new ReaderDataset(m_FDM.DB(), this);
        tPReader->setObjectName(QStringLiteral("tPReader"));
        bindDataset();
    }
    bool opened = false;
    {
        BusyCursor busy;
        opened = tPReader->Open();
    }
    if (!opened) {
        report(tPReader->errorText());
        return;
    }
    configureColumns();
}

void ReadersWindow::NewRecClick()
{
    if (!tPReader->active())
        return;
    updateRecord();
    if (tPReader->editing() && !ensureConnected())
        return;
    bool appended = false;
    {
        BusyCursor busy;
        appended = tPReader->Append();
    }
    if (!appended)
        report(tPReader->errorText());
}

void ReadersWindow::EditRecClick()
{
    tPReader->Edit();
    PC->setCurrentWidget(TSR);
}

void ReadersWindow::DeleteRecClick()
{
    if (!tPReader->active() || tPReader->rowCount() == 0)
        return;
    const Confirmation question { QStringLiteral("Confirm"), QStringLiteral("Emin misiniz?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel };
    if (Confirm(question) != QMessageBox::Yes)
        return;
    deleteRows({ tPReader->currentRow() });
}

void ReadersWindow::DBGDeleteRecords()
{
    if (!tPReader->active() || tPReader->rowCount() == 0)
        return;
    QList<int> rows;
    for (const QModelIndex& index : m_selection->selectedRows())
        rows << index.row();
    const bool several = rows.size() >= 2;
    const Confirmation question { QStringLiteral("Confirm"),
        several ? QStringLiteral("Delete all selected records?") : QStringLiteral("Delete record?"),
        QMessageBox::Ok | QMessageBox::Cancel };
    if (Confirm(question) != QMessageBox::Ok)
        return;
    deleteRows(several ? rows : QList<int> { tPReader->currentRow() });
}

void ReadersWindow::BtnKaydetClick()
{
    updateRecord();
    if (tPReader->editing()) {
        if (!ensureConnected())
            return;
        bool posted = false;
        {
            BusyCursor busy;
            posted = tPReader->Post();
        }
        if (!posted) {
            report(tPReader->errorText());
            return;
        }
    }
    PC->setCurrentWidget(TSG);
}

void ReadersWindow::BtnVazgecClick()
{
    tPReader->Cancel();
    // Input typed while nothing was pending yet is dropped as well.
    currentRowChanged(tPReader->currentRow());
    PC->setCurrentWidget(TSG);
}

void ReadersWindow::rgSQLClick()
{
    // What was typed for the statement shown so far stays pending in the row.
    updateRecord();
    bindStatement(statementNumber());
}

void ReadersWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    onShown();
}

void ReadersWindow::hideEvent(QHideEvent* event)
{
    // Closing neither saves nor cancels: the input stays pending in the row.
    updateRecord();
    QDialog::hideEvent(event);
}

void ReadersWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Each page has its own cancel button.
        (PC->currentWidget() == TSG ? BtnPost : BtnVazgec)->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReadersWindow::updateRecord()
{
    DBG->commitEdit();
    if (tPReader->currentRow() >= 0 && dsPReader->currentIndex() == tPReader->currentRow())
        dsPReader->submit();
}

void ReadersWindow::currentRowChanged(int row)
{
    const bool hasRow = row >= 0;
    for (DataControl* control : std::initializer_list<DataControl*> {
             DBEdit1, DBEdit2, DBCheckBox1, mmSQL, mmTAc, mmMSG }) {
        auto* widget = dynamic_cast<QWidget*>(control);
        widget->setEnabled(hasRow);
        if (!hasRow || dsPReader->mappedSection(widget) < 0)
            control->setFieldValue(QVariant());
    }
    if (hasRow)
        dsPReader->setCurrentIndex(row);
    m_selection->follow(row);
    if (hasRow)
        DBG->scrollTo(tPReader->index(row, m_selection->currentIndex().column()));
    DBNavigator1->setPosition(row, int(tPReader->rowCount()));
}

bool ReadersWindow::moveToRow(int row)
{
    if (!tPReader->active())
        return false;
    if (row == tPReader->currentRow())
        return true;
    updateRecord();
    if (tPReader->editing() && !ensureConnected())
        return false;
    bool moved = false;
    {
        BusyCursor busy;
        moved = tPReader->MoveTo(row);
    }
    if (moved)
        return true;
    if (!tPReader->errorText().isEmpty())
        report(tPReader->errorText());
    return false;
}

bool ReadersWindow::deleteRows(const QList<int>& rows)
{
    if (!ensureConnected())
        return false;
    bool deleted = false;
    {
        BusyCursor busy;
        deleted = tPReader->DeleteRows(rows);
    }
    if (!deleted)
        report(tPReader->errorText());
    return deleted;
}

bool ReadersWindow::ensureConnected()
{
    try {
        const BusyCursor busy;
        m_FDM.ensureConnected();
        return true;
    } catch (const StationError& error) {
        report(error.message());
        return false;
    }
}

void ReadersWindow::report(const QString& message)
{
    if (ShowError)
        ShowError(message);
}
