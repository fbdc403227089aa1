// The layout of the main window: every control at its designed place (96 dpi, relative to
// its parent; the window's client area is 777 x 627), with its caption, font and initial
// enabled state, in the order of the layout.
#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/startup.h"

#include "widgets/date_edit.h"
#include "widgets/layout.h"
#include "widgets/panel.h"
#include "widgets/qt_text.h"
#include "widgets/skin_data.h"
#include "widgets/speed_button.h"
#include "widgets/status_bar.h"
#include "widgets/string_grid.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace moxe::app {
namespace {

// The window's size, handed to resize below; the bands stacked down the client fill it exactly:
// toolbar 0-50, banner 50-73, body 73-597 (524 high) and status bar 597-627 (30 high), each 777
// wide.
constexpr int kClientWidth = 777;
constexpr int kClientHeight = 627;

using widgets::toQ;

} // namespace

// Builds every control in one pass under a fresh central widget, so the top-level bands have a
// parent before they are placed; the lambdas below fix the sizes and defaults shared by each kind
// of control.
void Tfm_MOXET250Q::createControls() {
    const AppTexts& t = texts();
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // Set on the window before the controls exist, this 13-pixel font reaches every control that
    // sets none of its own; only the banner overrides it.
    QFont windowFont(QString::fromLatin1(kWindowFont));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    setWindowTitle(toQ(t.caption));
    setWindowIcon(QIcon(QStringLiteral(":/moxet250q/icon.png")));
    // The task bar shows the application title, the title bar the window's caption.
    setWindowIconText(toQ(t.applicationTitle));
    setBackgroundRole(QPalette::Button);
    resize(kClientWidth, kClientHeight);
    move(373, 227);

    // Every control passes through placeControl with the window's components_ list, its name and
    // its designed rectangle; enabled defaults to true, and the kind-specific lambdas below
    // override it where their kind starts disabled.
    auto place = [this]<class T>(T* control, const char* name, int l, int top, int w, int h,
                                 bool enabled = true) {
        return widgets::placeControl(components_, control, name, l, top, w, h, enabled);
    };
    auto panel = [&](QWidget* parent, const char* name, const std::string& caption, int l, int top,
                     int w, int h) {
        auto* p = place(new widgets::Panel(parent), name, l, top, w, h);
        p->setCaption(caption);
        return p;
    };
    auto speedButton = [&](const char* name, const std::string& caption, int l, int top,
                           bool enabled) {
        // Speed buttons are 84 x 41 and always go into pnl_Command, which is read when the lambda
        // runs, so the toolbar panel must be assigned before the first button is made.
        auto* b = place(new widgets::SpeedButton(pnl_Command), name, l, top, 84, 41, enabled);
        b->setCaption(caption);
        return b;
    };
    auto combo = [&](QWidget* parent, const char* name, int l, int top, int w) {
        // Every combo box starts disabled and 21 pixels high; only the width varies.
        return place(new QComboBox(parent), name, l, top, w, 21, false);
    };
    auto label = [&](QWidget* parent, const char* name, const std::string& caption, int l, int top,
                     int w, int h) {
        return place(new QLabel(toQ(caption), parent), name, l, top, w, h);
    };
    auto radio = [&](QWidget* parent, const char* name, const std::string& caption, int l, int top,
                     int w) {
        // Radio buttons likewise start disabled, 17 pixels high.
        return place(new QRadioButton(toQ(caption), parent), name, l, top, w, 17, false);
    };
    auto groupBox = [&](QWidget* parent, const char* name, int l, int top, int w, int h) {
        return place(new QGroupBox(parent), name, l, top, w, h);
    };

    // The toolbar.
    pnl_Command = panel(client, "pnl_Command", "", 0, 0, 777, 50);
    pnl_Command->setBevelInner(widgets::Panel::Bevel::Raised);
    // Left edges step by the button width, 17, 101, 185 and so on, so the seven buttons sit edge
    // to edge; the first three start disabled, the rest enabled.
    btn_Add = speedButton("btn_Add", t.btnAdd, 17, 5, false);
    btn_Update = speedButton("btn_Update", t.btnUpdate, 101, 5, false);
    btn_Delete = speedButton("btn_Delete", t.btnDelete, 185, 5, false);
    btn_Inquiry = speedButton("btn_Inquiry", t.btnInquiry, 269, 5, true);
    btn_query = speedButton("btn_query", t.btnQuery, 353, 6, true);
    btn_Excel = speedButton("btn_Excel", t.btnExcel, 437, 5, true);
    btn_Close = speedButton("btn_Close", t.btnClose, 521, 5, true);

    // The program-name banner.
    pnl_Program_Name = place(new widgets::Banner(client), "pnl_Program_Name", 0, 50, 777, 23);
    pnl_Program_Name->setCaption(t.programName);
    QFont bannerFont(QString::fromLatin1(kBannerFont));
    // A 16-pixel bold face of its own, in place of the window's 13-pixel one.
    bannerFont.setPixelSize(16);
    bannerFont.setBold(true);
    pnl_Program_Name->setFont(bannerFont);

    // The body: topic, criteria panel, grid.
    Panel1 = panel(client, "Panel1", "", 0, 73, 777, 524);
    Panel2 = panel(Panel1, "Panel2", t.topicCaption, 10, 8, 114, 21);
    cmb_topic = combo(Panel1, "cmb_topic", 130, 8, 401);
    btn_Search_Topic = place(new QPushButton(Panel1), "btn_Search_Topic", 534, 8, 25, 21);
    btn_Search_Topic->setIcon(QIcon(QStringLiteral(":/moxet250q/search.png")));
    btn_Search_Topic->setIconSize(QSize(16, 16));

    // The criteria box and the grid below both run from 10 to 768 inside the 777-wide body.
    GroupBox1 = groupBox(Panel1, "GroupBox1", 10, 31, 758, 120);
    Panel5 = panel(GroupBox1, "Panel5", t.targetCaption, 8, 12, 105, 23);
    cmb_gbn_target = combo(GroupBox1, "cmb_gbn_target", 121, 13, 121);
    Panel8 = panel(GroupBox1, "Panel8", t.ageBandCaption, 264, 12, 105, 23);
    // The age band is a range: start box, tilde label, end box.
    cmb_gen_st = combo(GroupBox1, "cmb_gen_st", 376, 13, 73);
    Label1 = label(GroupBox1, "Label1", t.tilde, 456, 14, 10, 13);
    cmb_gen_ed = combo(GroupBox1, "cmb_gen_ed", 472, 13, 73);
    Panel10 = panel(GroupBox1, "Panel10", t.regionCaption, 560, 12, 105, 23);
    cmb_gbn_loc = combo(GroupBox1, "cmb_gbn_loc", 672, 11, 73);
    Panel6 = panel(GroupBox1, "Panel6", t.carrierCaption, 8, 39, 105, 23);
    cmb_gbn_saup = combo(GroupBox1, "cmb_gbn_saup", 120, 39, 121);
    Panel9 = panel(GroupBox1, "Panel9", t.lostPhoneCaption, 264, 39, 105, 23);
    cmb_gbn_lstPh = combo(GroupBox1, "cmb_gbn_lstPh", 376, 39, 121);
    Panel7 = panel(GroupBox1, "Panel7", t.releasedCaption, 8, 65, 105, 23);
    // Each yes/no pair gets its own group box as parent, because Qt's auto-exclusive radio buttons
    // exclude only their siblings; under one parent rb1 to rb4 would form a single set of four.
    grp1 = groupBox(GroupBox1, "grp1", 119, 59, 121, 30);
    rb1 = radio(grp1, "rb1", t.yes, 8, 10, 49);
    rb2 = radio(grp1, "rb2", t.no, 68, 9, 40);
    Panel11 = panel(GroupBox1, "Panel11", t.giftCaption, 264, 65, 105, 23);
    GroupBox2 = groupBox(GroupBox1, "GroupBox2", 376, 59, 121, 30);
    rb3 = radio(GroupBox2, "rb3", t.yes, 8, 10, 49);
    rb4 = radio(GroupBox2, "rb4", t.no, 68, 9, 40);
    Panel3 = panel(GroupBox1, "Panel3", t.dateBasisCaption, 8, 91, 105, 21);
    cmb_dt_gbn = combo(GroupBox1, "cmb_dt_gbn", 120, 91, 121);
    // Two fixed entries in this order: index 0 is the current date, index 1 the receipt date.
    cmb_dt_gbn->addItem(toQ(t.byCurrentDate));
    cmb_dt_gbn->addItem(toQ(t.byReceiptDate));
    Panel12 = panel(GroupBox1, "Panel12", t.periodCaption, 264, 91, 105, 21);
    dte_dt_st = place(new widgets::DateEdit(GroupBox1), "dte_dt_st", 376, 91, 100, 21, false);
    Label3 = label(GroupBox1, "Label3", t.tilde, 490, 95, 10, 13);
    dte_dt_ed = place(new widgets::DateEdit(GroupBox1), "dte_dt_ed", 511, 91, 100, 21, false);

    // The statistics grid keeps the shape InitGrid gives it from the start, so that a window
    // whose creation stopped early still has its eleven columns.
    grd_display = place(new widgets::StringGrid(Panel1), "grd_display", 10, 159, 758, 362);
    // Row 0 and column 0 are fixed headers, which leaves one data row to start with.
    grd_display->setColCount(11);
    grd_display->setRowCount(2);
    grd_display->setFixedRows(1);
    grd_display->setFixedCols(1);

    // The status bar: message label, outcome, operator.
    sts_Message = place(new widgets::StatusBar(client), "sts_Message", 0, 597, 777, 30);
    // Three panels, 60 + 640 + 50 = 750 of the bar's 777 pixels; the first is centred and takes
    // the message caption below.
    sts_Message->addPanel(60, Qt::AlignHCenter);
    sts_Message->addPanel(640);
    sts_Message->addPanel(50);
    sts_Message->setPanelText(0, t.message);

    // The non-visual components.
    TMAX.SetName("TMAX");
    // The skin component is owned by the window as its Qt parent and listed in components_ next to
    // the placed controls.
    SkinData1 = new widgets::SkinData(this);
    SkinData1->setObjectName(QStringLiteral("SkinData1"));
    components_.push_back(SkinData1);
}

// The base class handles the event first; the bands then keep their heights and only widen or
// narrow with the client.
void Tfm_MOXET250Q::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Panels aligned to the top follow the client width; the status bar keeps to the bottom.
    const QWidget* client = centralWidget();
    // Until createControls has run there is nothing to lay out; pnl_Command stands for the other
    // bands, which the same function creates.
    if (!client || !pnl_Command)
        return;
    const int w = client->width();
    pnl_Command->resize(w, pnl_Command->height());
    pnl_Program_Name->resize(w, pnl_Program_Name->height());
    Panel1->resize(w, Panel1->height());
    // The status bar is pinned to the bottom: at a client height of 627 its top is 627 - 30 = 597,
    // its designed place; at a height of 700 it moves to 670.
    sts_Message->setGeometry(0, client->height() - sts_Message->height(), w, sts_Message->height());
}

} // namespace moxe::app
