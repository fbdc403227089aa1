#pragma once
// Items of a drop-down list that carry a code in fixed columns after their name ("전체" padded
// to 40 bytes, then "*"): the box shows only the name, since the code lies beyond its width.
// The popup list must show the same and be no wider than the box.
#include <QStyledItemDelegate>

class QComboBox;

namespace moxe::widgets {

// Shows the first `bytes` CP949 bytes of each item's text, trimmed; the item's text itself
// (what the window reads back) stays whole. As an event filter of the box's popup it keeps
// the popup at the box's width, which Qt otherwise widens to the whole item texts.
class LeadingColumnDelegate : public QStyledItemDelegate {
public:
    LeadingColumnDelegate(int bytes, QComboBox& box);
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int bytes_;
    QComboBox& box_;
};

// Gives the box's popup list a LeadingColumnDelegate.
void showLeadingColumnOnly(QComboBox& box, int bytes);

} // namespace moxe::widgets
