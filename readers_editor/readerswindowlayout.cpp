/*
 * Builds the reader definitions window's widgets by hand at fixed pixel positions: a tab widget
 * holding a list page (header, grid, button bar, count strip) and a record page (id, department
 * and check box with a four-button navigator, a group of statement items, the statement and
 * message memos with a legend, and a save and cancel bar). buildReadersWindow is the one function
 * outside the anonymous namespace; it passes one ReadersWindowControls to each builder, which
 * stores there the controls the window's handlers use and leaves decorative labels and panels
 * unreferenced. Button pictures are painted at run time into 16 by 16 pixmaps. No signals are
 * connected and no data is bound here.
 */
#include "readerswindowlayout.h"

#include "memoedit.h"
#include "readergrid.h"

#include <readercolumns.h>
#include <stationfont.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

namespace {

// Fixed pixel geometry and RGB colours for the window, its tabs, the list header and the two memo
// backgrounds.
const QPoint WindowPosition(192, 93);
const QSize WindowSize(804, 561);
const QSize TabSize(60, 15);
const QColor HeaderColor(0, 0, 128);
const QColor StatementColor(255, 128, 128);
const QColor MessageColor(128, 255, 128);

// Tabs of a fixed size.
class FixedTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // The index is ignored, so every tab is TabSize, 60 by 15, however long its caption.
    QSize tabSizeHint(int) const override { return TabSize; }
    // Making the minimum equal to the hint keeps the style from shrinking a tab below TabSize when
    // space runs short.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

// A tab widget whose bar is a FixedTabBar.
class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget* parent)
        : QTabWidget(parent)
    {
        // Qt requires setTabBar before any tab is added; buildReadersWindow adds both pages only
        // after this constructor has run.
        auto* bar = new FixedTabBar(this);
        // Hover events let the style repaint a tab when the pointer enters or leaves it.
        bar->setAttribute(Qt::WA_Hover);
        setTabBar(bar);
    }
};

// The ten pictures that picture() can paint.
enum class Picture { Add, Edit, Delete, Close, Save, Cancel, First, Prior, Next, Last };

// Coordinates are in the 16 by 16 pixmap. For First the triangle's tip is at x 5 and the bar spans
// x 3 to 5, so the bar touches the tip; for Last the tip is at x 11 and the bar spans 11 to 13.
void drawArrow(QPainter& p, Picture kind)
{
    // With no pen the triangle is filled only, not stroked, so it stays inside its coordinates.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const bool left = kind == Picture::First || kind == Picture::Prior;
    const bool bar = kind == Picture::First || kind == Picture::Last;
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
    p.drawPath(triangle);
    if (bar)
        p.drawRect(left ? QRectF(3, 3, 2, 10) : QRectF(11, 3, 2, 10));
}

// The pictures of the buttons, drawn so that they look the same on every desktop. The
// navigator's are a triangle pointing left or right, with a bar on its far side for first
// and last.
QIcon picture(Picture kind)
{
    // A transparent fill lets the button's own background show around the picture.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Sets a round-capped pen and clears the brush, so the rectangles and ellipses after it are
    // drawn as outlines only.
    auto pen = [&p](const QColor& color, qreal width) {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    };
    switch (kind) {
    case Picture::Add:
        pen(QColor(0, 128, 0), 3);
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        break;
    // The braces give the local QPainterPath a scope of its own inside the switch.
    case Picture::Edit: {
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
    case Picture::Delete:
        pen(QColor(200, 0, 0), 3);
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Picture::Close:
        // A door outline with an arrow leaving it towards the right edge.
        pen(QColor(96, 64, 32), 1.5);
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        pen(QColor(0, 0, 160), 2);
        p.drawLine(QPointF(6, 8), QPointF(14, 8));
        p.drawLine(QPointF(11, 5), QPointF(14, 8));
        p.drawLine(QPointF(11, 11), QPointF(14, 8));
        break;
    case Picture::Save:
        pen(QColor(0, 128, 0), 3);
        p.drawLine(QPointF(2.5, 8.5), QPointF(6.5, 12.5));
        p.drawLine(QPointF(6.5, 12.5), QPointF(13.5, 3.5));
        break;
    case Picture::Cancel:
        // A circle crossed by one diagonal.
        pen(QColor(200, 0, 0), 2);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
        break;
    case Picture::First:
    case Picture::Prior:
    case Picture::Next:
    case Picture::Last:
        drawArrow(p, kind);
        break;
    }
    return QIcon(pixmap);
}

// Creates a label sized to its text and places its top-left corner at left, top; it is returned so
// the caller can name or resize it.
QLabel* label(const QString& text, QWidget* parent, int left, int top, const QFont* font = nullptr)
{
    auto* result = new QLabel(text, parent);
    // The font is set before adjustSize so the label is measured in that font.
    if (font)
        result->setFont(*font);
    result->adjustSize();
    result->move(left, top);
    return result;
}

// A raised panel with the given objectName, for the caller to place.
QFrame* panel(QWidget* parent, const char* name)
{
    auto* result = new QFrame(parent);
    result->setObjectName(QLatin1String(name));
    result->setFrameStyle(QFrame::Panel | QFrame::Raised);
    result->setLineWidth(1);
    return result;
}

// A sunken line or box drawn by a QFrame at a fixed geometry.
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

// A vertical stack without margins or spacing; the grid gets stretch 1, so it takes all the height
// the header, button bar and strip leave.
QWidget* buildListPage(ReadersWindowControls& c)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TSG"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(QStringLiteral("CARD READER TANIMLARI"), page);
    header->setObjectName(QStringLiteral("PFilter"));
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setAlignment(Qt::AlignCenter);
    header->setFont(StationFont::arial(19));
    header->setFixedHeight(40);
    QPalette navy = header->palette();
    navy.setColor(QPalette::WindowText, HeaderColor);
    header->setPalette(navy);
    layout->addWidget(header);

    c.grid = new ReaderGrid(page);
    c.grid->setObjectName(QStringLiteral("DBG"));
    c.grid->setFont(StationFont::arial(12, true));
    c.grid->horizontalHeader()->setFont(StationFont::arial(12));
    c.grid->verticalHeader()->setFont(StationFont::arial(12));
    c.grid->verticalHeader()->setDefaultSectionSize(18);
    // A narrow row-indicator column, 16 pixels wide, with 18-pixel rows.
    c.grid->verticalHeader()->setFixedWidth(16);
    layout->addWidget(c.grid, 1);

    auto* buttonBar = panel(page, "pnlButtons");
    buttonBar->setFixedHeight(52);
    // Buttons sit at fixed x positions in the bar with no layout; Kapat at 706 lies near the right
    // edge of the 804-pixel window. NoFocus keeps a click from taking the focus off the grid, and
    // autoDefault false keeps Enter from pressing them.
    auto button = [buttonBar](const QString& text, const char* name, int left, Picture kind) {
        auto* result = new QPushButton(picture(kind), text, buttonBar);
        result->setObjectName(QLatin1String(name));
        result->setFont(StationFont::arial(12, true));
        result->setGeometry(left, 10, 75, 36);
        result->setFocusPolicy(Qt::NoFocus);
        result->setAutoDefault(false);
        return result;
    };
    // The ampersand makes the next letter the Alt mnemonic; the spaces in the captions are part of
    // the texts.
    c.addButton = button(QStringLiteral("&Ekle    "), "NewRec", 3, Picture::Add);
    c.editButton = button(QStringLiteral("&Yenile"), "EditRec", 80, Picture::Edit);
    c.deleteButton = button(QStringLiteral(" &Sil  "), "DeleteRec", 158, Picture::Delete);
    c.closeButton = button(QStringLiteral("&Kapat"), "BtnPost", 706, Picture::Close);
    layout->addWidget(buttonBar);

    auto* strip = new QGroupBox(page);
    strip->setObjectName(QStringLiteral("GBALt"));
    strip->setFixedHeight(36);
    // Its designer caption; nothing in the window changes it.
    label(QStringLiteral("LCount"), strip, 8, 12)->setObjectName(QStringLiteral("LCount"));
    layout->addWidget(strip);
    return page;
}

// The navigator's width is set before the buttons are made, so each button's width can be derived
// from it.
void buildNavigator(ReadersWindowControls& c, QWidget* parent)
{
    auto* navigator = new QWidget(parent);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    navigator->setGeometry(481, 4, 224, 57);
    const struct {
        QToolButton** button;
        const char* name;
        const char* tip;
        Picture kind;
    } buttons[] = {
        { &c.firstButton, "nbFirst", "First record", Picture::First },
        { &c.priorButton, "nbPrior", "Prior record", Picture::Prior },
        { &c.nextButton, "nbNext", "Next record", Picture::Next },
        { &c.lastButton, "nbLast", "Last record", Picture::Last },
    };
    // Side by side over the whole width.
    const int width = navigator->width() / 4;
    // With a width of 224 each button is 56 pixels wide and starts at x 0, 56, 112 and 168,
    // filling the full height of 57.
    int left = 0;
    for (const auto& b : buttons) {
        auto* button = new QToolButton(navigator);
        button->setObjectName(QLatin1String(b.name));
        button->setToolTip(QLatin1String(b.tip));
        button->setIcon(picture(b.kind));
        // Like the rest of the record page, the buttons leave the focus where the operator
        // was typing.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(left, 0, width, navigator->height());
        left += width;
        *b.button = button;
    }
}

// Builds the statement memo, the refusal check box, the message memo with its column ruler and
// line numbers, and a fixed legend, all at absolute positions inside one panel.
QWidget* buildStatementEditor(ReadersWindowControls& c, QWidget* parent)
{
    auto* editor = panel(parent, "pnlStatement");

    label(QStringLiteral("Kontrol SQL'i"), editor, 9, 5);
    c.statementEdit = new MemoEdit(editor);
    c.statementEdit->setObjectName(QStringLiteral("mmSQL"));
    c.statementEdit->setGeometry(104, 8, 494, 108);
    // Gives the statement memo its background colour, including the margin around the text.
    setBase(c.statementEdit, StatementColor);

    c.refuseOnRowBox = new QCheckBox(
        QString::fromUtf8("Sql'deki cümle turnikeyi açmamak için bir koşulsa işaretleyiniz..."),
        editor);
    c.refuseOnRowBox->setObjectName(QStringLiteral("mmTAc"));
    c.refuseOnRowBox->setGeometry(104, 118, 377, 17);

    label(QStringLiteral("Mesaj"), editor, 9, 145);
    label(QString::fromUtf8("Görüntülenecek"), editor, 9, 168);

    // The ruler marks the message area out as 21 columns by 7 lines, in the memo's font.
    const QFont messageFont = StationFont::courier(19, true);
    // The ruler is 21 digits long and cut to 19 pixels high.
    auto* ruler = label(QStringLiteral("123456789012345678901"), editor, 108, 166, &messageFont);
    ruler->setObjectName(QStringLiteral("lblRuler"));
    ruler->resize(ruler->width(), 19);
    // Each line number's top is placed by hand; the steps are 21 to 23 pixels, not uniform.
    const int lineTops[] = { 187, 210, 232, 254, 275, 297, 320 };
    for (int line = 1; line <= 7; ++line) {
        // Numbers stand at x 88, just left of the memo, which starts at x 104.
        auto* number = label(QString::number(line), editor, 88, lineTops[line - 1], &messageFont);
        number->setObjectName(QStringLiteral("lblLine%1").arg(line));
        number->resize(number->width(), 21);
    }

    c.messageEdit = new MemoEdit(editor);
    c.messageEdit->setObjectName(QStringLiteral("mmMSG"));
    // The message memo's area is 240 by 160 pixels.
    c.messageEdit->setGeometry(104, 185, 240, 160);
    c.messageEdit->setFont(messageFont);
    // Without wrapping or scroll bars the memo does not reflow or scroll a long line.
    c.messageEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.messageEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.messageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.messageEdit->setMaxLength(255);
    c.messageEdit->setTextOrigin(QPoint(4, 2));
    setBase(c.messageEdit, MessageColor);

    // The two sunken rules meet at x 350, y 159, separating the message area from the legend; the
    // horizontal one starts at x -2, so it runs under the panel's left frame.
    sunkenRule(editor, QFrame::VLine, QRect(350, 159, 3, 199));
    sunkenRule(editor, QFrame::HLine, QRect(-2, 159, 354, 3));

    const QFont legendFont = StationFont::courier(12);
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
    // Numbers the legend labels lblLegend1 onwards, in table order.
    int n = 1;
    for (const auto& line : legend) {
        auto* text = label(QString::fromUtf8(line.text), editor, line.left, line.top, &legendFont);
        text->setObjectName(QStringLiteral("lblLegend%1").arg(n++));
    }
    // The memos lie over the ruler's lower edge, so that a click there reaches them.
    c.statementEdit->raise();
    c.messageEdit->raise();
    return editor;
}

// The top strip, the statement item group and the statement editor are placed at fixed geometries
// inside a raised panel.
QWidget* buildRecordPanel(ReadersWindowControls& c, QWidget* parent, QDialog* window)
{
    auto* record = panel(parent, "pnlRecord");

    auto* top = panel(record, "pnlTop");
    top->setGeometry(1, 1, 727, 64);
    label(QStringLiteral("Card Reader ID"), top, 16, 12);
    c.readerIdEdit = new QLineEdit(top);
    c.readerIdEdit->setObjectName(QStringLiteral("DBEdit1"));
    // The validator accepts any text that reads as an int, the full range from INT_MIN to INT_MAX.
    c.readerIdEdit->setValidator(new QIntValidator(INT_MIN, INT_MAX, c.readerIdEdit));
    c.readerIdEdit->setGeometry(120, 8, 121, 21);
    label(QStringLiteral("Departman Kodu"), top, 16, 36);
    c.departmentEdit = new QLineEdit(top);
    c.departmentEdit->setObjectName(QStringLiteral("DBEdit2"));
    c.departmentEdit->setGeometry(120, 32, 121, 21);
    c.departmentEdit->setMaxLength(5);
    c.exitCheckBox = new QCheckBox(QStringLiteral("Giris Cikis Kontrolu Yapilacak"), top);
    c.exitCheckBox->setObjectName(QStringLiteral("DBCheckBox1"));
    c.exitCheckBox->adjustSize();
    c.exitCheckBox->move(256, 35);
    buildNavigator(c, top);

    auto* statements = new QGroupBox(QStringLiteral("Kontrol SQL leri"), record);
    statements->setObjectName(QStringLiteral("rgSQL"));
    statements->setFont(StationFont::arial(12, true));
    statements->setGeometry(1, 65, 119, 359);
    // The button group is a QObject, not a widget, so it is parented to the window rather than to
    // the group box it serves.
    c.statementItems = new QButtonGroup(window);
    // The items share the group's height evenly below its caption.
    const int itemsTop = 22;
    // With a height of 359 and ControlCount 10, each item gets (359 - 22 - 4) / 10 = 33 pixels,
    // centred by (33 - 20) / 2 = 6, so item 1 starts at 28 and item 10 at 325, ending at 345.
    const int itemHeight = (statements->height() - itemsTop - 4) / ReaderColumns::ControlCount;
    for (int k = 1; k <= ReaderColumns::ControlCount; ++k) {
        auto* item = new QRadioButton(QStringLiteral("%1.Kontrol SQL").arg(k), statements);
        item->setObjectName(QStringLiteral("rgSQLItem%1").arg(k));
        item->setGeometry(4, itemsTop + itemHeight * (k - 1) + (itemHeight - 20) / 2, 113, 20);
        // The id equals k, so the checked id is the statement number directly.
        c.statementItems->addButton(item, k);
    }
    // Checking item 1 here means the group has a checked item before the window is first shown.
    c.statementItems->button(1)->setChecked(true);

    buildStatementEditor(c, record)->setGeometry(120, 65, 608, 359);
    return record;
}

// The record panel sits at a fixed offset inside a stretching area, with the Kaydet and Vazgeç bar
// below it.
QWidget* buildRecordPage(ReadersWindowControls& c, QDialog* window)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TSR"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* area = new QWidget(page);
    // The area has no layout, so the panel keeps its position and size when the window is resized.
    buildRecordPanel(c, area, window)->setGeometry(24, 16, 729, 425);
    layout->addWidget(area, 1);

    auto* bottom = panel(page, "pnlBottom");
    bottom->setFixedHeight(54);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 10, 8, 11);
    buttons->setSpacing(8);
    // The stretch pushes both buttons to the right end of the bar.
    buttons->addStretch(1);
    auto button = [bottom](const QString& text, const char* name, Picture kind) {
        auto* result = new QPushButton(picture(kind), text, bottom);
        result->setObjectName(QLatin1String(name));
        result->setFixedSize(80, 33);
        result->setAutoDefault(false);
        return result;
    };
    c.saveButton = button(QStringLiteral("&Kaydet"), "BtnKaydet", Picture::Save);
    c.cancelButton = button(QStringLiteral("&Vazgeç"), "BtnVazgec", Picture::Cancel);
    buttons->addWidget(c.saveButton);
    buttons->addWidget(c.cancelButton);
    layout->addWidget(bottom);
    return page;
}

}

// Creates the tab widget as the window's only child in a margin-free layout, builds both pages
// into it, and returns the filled control struct.
ReadersWindowControls buildReadersWindow(QDialog* window)
{
    // Value-initialisation leaves every pointer null until a builder sets it.
    ReadersWindowControls c {};
    window->setObjectName(QStringLiteral("FPReaders"));
    window->setWindowTitle(QStringLiteral("FPReaders"));
    window->setFont(StationFont::standard());
    window->move(WindowPosition);
    window->resize(WindowSize);

    c.pages = new PageControl(window);
    c.pages->setObjectName(QStringLiteral("PC"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(c.pages);
    // Tabs appear in the order they are added, Liste first and Kayit second.
    c.listPage = buildListPage(c);
    c.recordPage = buildRecordPage(c, window);
    c.pages->addTab(c.listPage, QStringLiteral("Liste"));
    c.pages->addTab(c.recordPage, QStringLiteral("Kayit"));
    // The window first opens on the record page.
    c.pages->setCurrentWidget(c.recordPage);
    return c;
}
