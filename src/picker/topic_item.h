#pragma once
// The topic item in the main window's topic box: the one place where it is put and read as
// CP949 bytes. The box shows the item's text; the item's data keeps its exact bytes, so that
// the byte columns of the work date and serial number survive a topic whose bytes the display
// cannot show one for one.
#include <string>
#include <string_view>

class QComboBox;

namespace moxe::picker {

// Empties `box` (all items and its text) and adds `item` (CP949) as its only item, selecting
// nothing. Raises none of the box's change signals.
void setTopicItem(QComboBox& box, std::string_view item);

// The CP949 bytes of item `index` of `box`; empty when there is no such item.
std::string topicItemBytes(const QComboBox& box, int index);

} // namespace moxe::picker
