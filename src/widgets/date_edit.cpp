#include "widgets/date_edit.h"

#include "widgets/qt_text.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace moxe::widgets {
namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd");
constexpr int kButtonWidth = 16;

// The small down arrow of the drop-down button, drawn here so that no style or file is needed.
QIcon dropDownIcon() {
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPointF arrow[3] = {{0.5, 2.5}, {8.5, 2.5}, {4.5, 7.0}};
    p.drawPolygon(arrow, 3);
    return QIcon(pixmap);
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    // '9': a digit goes here; the blank stands in for a digit not yet typed.
    setInputMask(QStringLiteral("9999-99-99; "));
    setText(QString());

    // A narrow button inside the frame, so that the ten characters fit a 100-pixel edit.
    dropDown_ = new QToolButton(this);
    dropDown_->setObjectName(QStringLiteral("dropDown"));
    dropDown_->setIcon(dropDownIcon());
    dropDown_->setIconSize(QSize(9, 9));
    dropDown_->setCursor(Qt::ArrowCursor);
    dropDown_->setFocusPolicy(Qt::NoFocus);
    setTextMargins(0, 0, kButtonWidth, 0);
    connect(dropDown_, &QToolButton::clicked, this, &DateEdit::showCalendar);
}

void DateEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int frame = 2;
    dropDown_->setGeometry(width() - frame - kButtonWidth, frame, kButtonWidth,
                           height() - 2 * frame);
}

QDate DateEdit::date() const {
    return QDate::fromString(displayText(), kFormat);
}

void DateEdit::setDate(const QDate& date) {
    setText(date.isValid() ? date.toString(kFormat) : QString());
}

std::string DateEdit::Text() const {
    return fromQ(displayText());
}

void DateEdit::setDateText(std::string_view cp949) {
    setText(toQ(cp949));
}

QCalendarWidget* DateEdit::calendar() {
    // Made on first use: a calendar costs more to build than the whole edit.
    if (calendar_)
        return calendar_;
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setGridVisible(true);
    layout->addWidget(calendar_);
    auto pick = [this](QDate picked) {
        popup_->hide();
        setDate(picked);
        emit datePicked(picked);
    };
    connect(calendar_, &QCalendarWidget::clicked, this, pick);
    connect(calendar_, &QCalendarWidget::activated, this, pick);
    return calendar_;
}

void DateEdit::showCalendar() {
    calendar();
    const QDate current = date();
    calendar_->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus();
}

bool DateEdit::calendarVisible() const {
    return popup_->isVisible();
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace moxe::widgets
