#pragma once
// Code tables: text files of fixed-column lines (name, code, four attributes, use flag) in the
// data folder, read into a code list and shown in a combo box whose item i is entry i.
// No toolkit here: a window adapts its combo box to CodeComboBox.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::shared {

// One entry of a code list. Texts are CP949 bytes.
struct TZ0xxRec {
    std::string Name;  // display name and box item text, at most 20 bytes, whole characters
    std::string Code;  // the code requests carry, at most 10 bytes
    std::string Attr1; // attribute columns, at most 10 bytes each; unused by this system
    std::string Attr2;
    std::string Attr3;
    std::string Attr4;
    std::string UseYN; // "Y" for every entry read from a file, empty for the all-entry

    bool operator==(const TZ0xxRec&) const = default;
};

// A code list in file order (after the optional all-entry), without a fixed limit.
using TZ0xxArray = std::vector<TZ0xxRec>;

// The combo box a code list is shown in. A Qt window wraps its QComboBox; tools without a
// display use CodeItemList.
class CodeComboBox {
public:
    virtual ~CodeComboBox() = default;
    // Removes every item; the box is left with no selection.
    virtual void clear() = 0;
    // Appends an item showing `cp949`.
    virtual void addItem(const std::string& cp949) = 0;
    // Selects item 0 without raising the box's change notification. Called only when the box
    // has at least one item.
    virtual void selectFirstSilently() = 0;
    virtual int count() const = 0;
};

// A CodeComboBox without a display: the items and the selected index (-1 for none).
class CodeItemList : public CodeComboBox {
public:
    void clear() override;
    void addItem(const std::string& cp949) override;
    void selectFirstSilently() override;
    int count() const override;

    const std::vector<std::string>& items() const { return items_; }
    int currentIndex() const { return current_; }

private:
    std::vector<std::string> items_;
    int current_ = -1;
};

// The entry one line of a code table stands for, or nothing when the line does not qualify
// (the rules below, under LoadCodeCombo).
std::optional<TZ0xxRec> ParseCodeTableLine(std::string_view line);

// Reads the code table "..\data\<fileName>" (".dat" appended when the name has no full stop,
// relative to the working directory) into `list` and fills `box` with the entries' names,
// item 0 selected silently.
//  - A line qualifies when, trimmed, it has at least 91 bytes and byte 91 is 'Y'. Columns
//    count from the trimmed line's first byte: name 1-40 (trimmed, cut to 20 bytes at a
//    character boundary), code 41-50, attributes 51-60 .. 81-90 (each trimmed).
//  - When `allEntry` is not blank, the list starts with an entry named `allEntry` (untrimmed,
//    cut to 20 bytes) whose code is as many asterisks as the last entry's code has bytes
//    (four when no line qualified).
//  - The list is replaced; with no all-entry and no qualifying line it ends up empty.
// Raises platform::IoError ("File not found", "Invalid filename", "File access denied",
// "Too many open files", "I/O error %d") when the file cannot be opened or read. The box is
// then untouched; the list holds what this load had made (the all-entry and the lines read
// so far) or, when it had made nothing, its earlier content.
void LoadCodeCombo(std::string_view fileName, TZ0xxArray& list, std::string_view allEntry,
                   CodeComboBox& box);

// The Name of the first entry among list[0 .. count-1] whose Code equals `code` byte for
// byte (case and blanks count), or "" when none does. A count beyond the list is limited to
// the list; a count of 0 or less finds nothing.
std::string FindCodeName(std::string_view code, const TZ0xxArray& list, int count);

} // namespace moxe::shared
