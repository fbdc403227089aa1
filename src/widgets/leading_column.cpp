/*
 * Shortens what a combo box and its popup list show, leaving each item's stored text whole. The
 * delegate is parented to the box, so it lives as long as the box.
 */
#include "widgets/leading_column.h"

#include "text/bytes.h"
#include "widgets/qt_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

namespace moxe::widgets {

LeadingColumnDelegate::LeadingColumnDelegate(int bytes, QComboBox& box)
    : QStyledItemDelegate(&box), bytes_(bytes), box_(box) {}

QString LeadingColumnDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.typeId() != QMetaType::QString)
        return QStyledItemDelegate::displayText(value, locale);
    // Cutting works on CP949 bytes, so a Hangul syllable counts two.
    const std::string item = fromQ(value.toString());
    return toQ(text::trim(text::cutBytes(item, static_cast<std::size_t>(bytes_))));
}

bool LeadingColumnDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The popup has been placed for the whole texts: bring it back under the box.
    if (event->type() == QEvent::Show) {
        // Only a popup wider than the box is moved: it gets the box's left edge and width and
        // keeps its own top and height.
        auto* popup = qobject_cast<QWidget*>(watched);
        if (popup && popup->width() > box_.width()) {
            const QPoint boxLeft = box_.mapToGlobal(QPoint(0, 0));
            popup->setGeometry(boxLeft.x(), popup->y(), box_.width(), popup->height());
        }
    }
    // The event always goes on, so the popup still shows.
    return QStyledItemDelegate::eventFilter(watched, event);
}

void showLeadingColumnOnly(QComboBox& box, int bytes) {
    auto* delegate = new LeadingColumnDelegate(bytes, box);
    box.setItemDelegate(delegate);
    // The filter sits on the popup's top-level window, because the Show event to catch is that
    // window's.
    box.view()->window()->installEventFilter(delegate);
}

} // namespace moxe::widgets
