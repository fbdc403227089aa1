/*
 * Turns fixed-column code-table lines into TZ0xxRec entries and fills a code list and a combo box
 * from a table file. LoadCodeCombo reads lines through TextReader, passes each one through
 * ParseCodeTableLine and builds the whole list first. Only after that does it rebuild the box from
 * the finished list, so item i shows entry i. CodeItemList is the box without a display: it keeps
 * the items and a selected index. FindCodeName searches a list built this way.
 */
#include "shared/code_table.h"

#include "platform/text_file.h"
#include "text/bytes.h"

#include <algorithm>
#include <optional>

namespace moxe::shared {

namespace {

constexpr std::size_t kNameMax = 20;
constexpr std::size_t kUseFlagColumn = 91; // 1-based

// Bytes [first, first + count) of the line (1-based first column), trimmed.
std::string column(std::string_view line, std::size_t first, std::size_t count) {
    // Callers only ask for columns ending by byte 90, inside the 91 bytes ParseCodeTableLine has
    // checked, so substr never starts past the end.
    return std::string(text::trim(line.substr(first - 1, count)));
}

} // namespace

std::optional<TZ0xxRec> ParseCodeTableLine(std::string_view raw) {
    const std::string_view line = text::trim(raw);
    // Byte 91 is index 90, so a trimmed line of exactly 91 bytes that ends in 'Y' qualifies.
    if (line.size() < kUseFlagColumn || line[kUseFlagColumn - 1] != 'Y')
        return std::nullopt;
    TZ0xxRec rec;
    // The column is trimmed before the cut, so leading blanks never use up the 20 bytes.
    rec.Name = std::string(text::cutBytes(column(line, 1, 40), kNameMax));
    rec.Code = column(line, 41, 10);
    rec.Attr1 = column(line, 51, 10);
    rec.Attr2 = column(line, 61, 10);
    rec.Attr3 = column(line, 71, 10);
    rec.Attr4 = column(line, 81, 10);
    rec.UseYN = "Y";
    return rec;
}

void CodeItemList::clear() {
    items_.clear();
    current_ = -1;
}

void CodeItemList::addItem(const std::string& cp949) {
    items_.push_back(cp949);
}

void CodeItemList::selectFirstSilently() {
    current_ = items_.empty() ? -1 : 0;
}

int CodeItemList::count() const {
    return static_cast<int>(items_.size());
}

void LoadCodeCombo(std::string_view fileName, TZ0xxArray& list, std::string_view allEntry,
                   CodeComboBox& box) {
    std::string path = "..\\data\\";
    path += fileName;
    if (fileName.find('.') == std::string_view::npos)
        path += ".dat";

    // The list is replaced only once this load has an entry of its own, so a file that cannot
    // be opened leaves a list without an all-entry as it was.
    bool made = false;
    const bool withAll = !text::trim(allEntry).empty();
    if (withAll) {
        TZ0xxRec all;
        all.Name = std::string(text::cutBytes(allEntry, kNameMax));
        all.Code = "****";
        list.clear();
        list.push_back(std::move(all));
        made = true;
    }

    {
        platform::TextReader reader{std::string_view(path)};
        std::string line;
        while (reader.readLine(line)) {
            std::optional<TZ0xxRec> rec = ParseCodeTableLine(line);
            if (!rec)
                continue;
            if (!made) {
                list.clear();
                made = true;
            }
            list.push_back(std::move(*rec));
        }
        reader.close();
    }
    if (!made)
        list.clear();

    if (withAll)
        list.front().Code.assign(list.back().Code.size(), '*');

    // Only now, with the whole file read, does the box change.
    box.clear();
    for (const TZ0xxRec& rec : list)
        box.addItem(rec.Name);
    if (box.count() > 0)
        box.selectFirstSilently();
}

std::string FindCodeName(std::string_view code, const TZ0xxArray& list, int count) {
    if (count <= 0)
        return {};
    // A count of 5 on a 3-entry list checks 3 entries, so indexing never passes the end.
    const std::size_t n = std::min(list.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i)
        if (list[i].Code == code)
            return list[i].Name;
    return {};
}

} // namespace moxe::shared
