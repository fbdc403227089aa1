#include "picker/topic_item.h"

#include "widgets/qt_text.h"

#include <QByteArray>
#include <QComboBox>
#include <QSignalBlocker>

namespace moxe::picker {

void setTopicItem(QComboBox& box, std::string_view item) {
    const QSignalBlocker block(&box);
    box.clear();
    box.addItem(widgets::toQ(item), QByteArray(item.data(), static_cast<qsizetype>(item.size())));
    // A box adds its first item selected; the item is only selected once the main window is
    // shown and loads it.
    box.setCurrentIndex(-1);
}

std::string topicItemBytes(const QComboBox& box, int index) {
    if (index < 0 || index >= box.count())
        return {};
    const QVariant bytes = box.itemData(index);
    if (bytes.typeId() == QMetaType::QByteArray)
        return bytes.toByteArray().toStdString();
    return widgets::fromQ(box.itemText(index));
}

} // namespace moxe::picker
