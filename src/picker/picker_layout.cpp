// The layout of the topic picker: every control at its designed place (96 dpi, relative to
// its parent; the window's client area is 795 x 569), with its caption, font and initial
// enabled state, in the order of the layout.
#include "picker/picker_texts.h"
#include "picker/picker_window.h"

#include "platform/dialogs.h"
#include "widgets/date_edit.h"
#include "widgets/layout.h"
#include "widgets/leading_column.h"
#include "widgets/panel.h"
#include "widgets/qt_text.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"
#include "widgets/string_grid.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QStringList>

namespace moxe::picker {
namespace {

constexpr int kClientWidth = 795;
constexpr int kClientHeight = 569;

using widgets::toQ;

// The window font as designed is a Windows bitmap font that this desktop does not have: it is
// drawn with a plain sans font, and Hangul with the Korean sans font the other windows use.
QFont windowFont() {
    static const bool mapped = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
        return true;
    }();
    (void)mapped;
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("NanumGothic")});
    font.setPixelSize(11);
    return font;
}

// 굴림 (Gulim), 13 pixels: labels, the date kind, the dates and the grid.
QFont gulim() {
    QFont font(QStringLiteral("Gulim"));
    font.setPixelSize(13);
    return font;
}

} // namespace

void Tfm_MOXET250Q_CHILD::createControls() {
    const PickerTexts& t = texts();
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    setFont(windowFont());
    setWindowTitle(toQ(t.caption));
    setWindowIcon(QIcon(QStringLiteral(":/picker/icon.png")));
    // The task bar shows the application title, the title bar the window's caption.
    setWindowIconText(toQ(platform::applicationTitle()));
    setBackgroundRole(QPalette::Button);
    resize(kClientWidth, kClientHeight);
    move(463, 231);

    auto place = [this]<class T>(T* control, const char* name, int l, int top, int w, int h,
                                 bool enabled = true) {
        return widgets::placeControl(components_, control, name, l, top, w, h, enabled);
    };
    auto speedButton = [&](const char* name, const std::string& caption, int l, bool enabled) {
        auto* b = place(new widgets::SpeedButton(pnl_Command), name, l, 5, 84, 41, enabled);
        b->setCaption(caption);
        return b;
    };
    auto label = [&](const char* name, const std::string& caption, int l, int top, int w, int h) {
        auto* lbl = place(new QLabel(toQ(caption), Panel1), name, l, top, w, h);
        lbl->setFont(gulim());
        return lbl;
    };
    auto bevel = [&](const char* name, int l, int top, int w, int h) {
        auto* frame = place(new QFrame(Panel1), name, l, top, w, h);
        frame->setFrameStyle(QFrame::Box | QFrame::Raised);
        return frame;
    };
    auto dateEdit = [&](const char* name, int l) {
        auto* edit = place(new widgets::DateEdit(Panel1), name, l, 10, 100, 21);
        edit->setFont(gulim());
        return edit;
    };

    // The toolbar.
    pnl_Command = place(new widgets::Panel(client), "pnl_Command", 0, 0, 795, 50);
    pnl_Command->setBevelInner(widgets::Panel::Bevel::Raised);
    btn_Add = speedButton("btn_Add", t.btnAdd, 17, false);
    btn_Update = speedButton("btn_Update", t.btnUpdate, 101, false);
    btn_Delete = speedButton("btn_Delete", t.btnDelete, 185, false);
    btn_Inquiry = speedButton("btn_Inquiry", t.btnInquiry, 269, true);
    btn_Link = speedButton("btn_Link", t.btnLink, 353, false);
    btn_Print = speedButton("btn_Print", t.btnPrint, 437, false);
    btn_Excel = speedButton("btn_Excel", t.btnExcel, 521, false);
    btn_Close = speedButton("btn_Close", t.btnClose, 605, true);

    // The program-name banner.
    pnl_Program_Name = place(new widgets::Banner(client), "pnl_Program_Name", 0, 50, 795, 23);
    pnl_Program_Name->setCaption(t.programName);
    QFont bannerFont(QStringLiteral("GulimChe"));
    bannerFont.setPixelSize(16);
    bannerFont.setBold(true);
    pnl_Program_Name->setFont(bannerFont);

    // The search criteria.
    Panel1 = place(new widgets::Panel(client), "Panel1", 1, 75, 792, 38);
    Bevel2 = bevel("Bevel2", 8, 9, 65, 21);
    Label1 = label("Label1", t.dateLabel, 20, 13, 38, 13);
    cmb_dt_gbn = place(new QComboBox(Panel1), "cmb_dt_gbn", 80, 9, 121, 21);
    cmb_dt_gbn->setEditable(true);
    cmb_dt_gbn->setInsertPolicy(QComboBox::NoInsert);
    cmb_dt_gbn->setFont(gulim());
    for (const std::string& kind : t.dateKinds)
        cmb_dt_gbn->addItem(toQ(kind));
    dte_dt_st = dateEdit("dte_dt_st", 208);
    Label3 = label("Label3", t.tilde, 323, 13, 10, 13);
    dte_dt_ed = dateEdit("dte_dt_ed", 344);
    Bevel3 = bevel("Bevel3", 494, 9, 95, 21);
    Label2 = label("Label2", t.progressLabel, 506, 13, 64, 13);
    cmb_prog_sts = place(new QComboBox(Panel1), "cmb_prog_sts", 598, 9, 125, 21);
    for (const std::string& item : t.progressItems)
        cmb_prog_sts->addItem(toQ(item));
    // Each item is its name in 40 columns, then the state code the search sends.
    widgets::showLeadingColumnOnly(*cmb_prog_sts, 40);

    // The survey list keeps the shape InitSurveyGrid gives it from the start, so that a window
    // whose creation stopped early still has its nine columns.
    grd_display = place(new widgets::StringGrid(client), "grd_display", 0, 113, 793, 425);
    grd_display->setFont(gulim());
    grd_display->setColCount(9);
    grd_display->setRowCount(2);
    grd_display->setFixedRows(1);

    // The status bar: message label, outcome, operator.
    sts_Message = place(new widgets::StatusBar(client), "sts_Message", 0, 539, 795, 30);
    sts_Message->addPanel(60, Qt::AlignHCenter);
    sts_Message->addPanel(640);
    sts_Message->addPanel(50);
    sts_Message->setPanelText(0, t.message);

    // The non-visual component.
    TMAX.SetName("TMAX");
}

void Tfm_MOXET250Q_CHILD::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Panels aligned to the top follow the client width; the status bar keeps to the bottom.
    const QWidget* client = centralWidget();
    if (!client || !pnl_Command)
        return;
    const int w = client->width();
    pnl_Command->resize(w, pnl_Command->height());
    pnl_Program_Name->resize(w, pnl_Program_Name->height());
    sts_Message->setGeometry(0, client->height() - sts_Message->height(), w, sts_Message->height());
}

} // namespace moxe::picker
