#pragma once
// A date edit that shows its date as yyyy-MM-dd (four-digit year) and whose text is always
// exactly ten characters: the operator types position by position over the digits, or picks
// a date from the calendar that drops down from the button at its right (or Alt+Down). An
// edit without a date shows blanks where the digits go: "    -  -  ". Nothing checks a typed
// date; date() is only valid when the digits form a real date.
#include <QDate>
#include <QLineEdit>

#include <string>
#include <string_view>

class QCalendarWidget;
class QFrame;
class QToolButton;

namespace moxe::widgets {

class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // The date the digits form, or an invalid QDate when they do not form one.
    QDate date() const;
    // Shows `date` as yyyy-MM-dd; an invalid date empties the edit (blanks between dashes).
    void setDate(const QDate& date);
    // The text as shown, ten characters (CP949, plain ASCII here).
    std::string Text() const;
    // Puts `cp949` into the edit through its yyyy-MM-dd mask, position by position:
    // "2008-12-01" sets that date, "" empties the edit.
    void setDateText(std::string_view cp949);

    // Drops the calendar down below the edit (on the edit's date, or today without one).
    void showCalendar();
    bool calendarVisible() const;
    // The drop-down calendar (made on first use).
    QCalendarWidget* calendar();

signals:
    // The operator picked a date from the calendar.
    void datePicked(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* dropDown_;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

} // namespace moxe::widgets
