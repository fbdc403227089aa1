/*
 * Turns a survey's stored criteria codes into display names, using five code lists read from
 * files, and lays the criteria out as (label, value) rows. CodeLists::load fills the lists and
 * collects read failures, nameCriteria looks each code up once, and criteriaRows formats the
 * result. A code with no name falls back to the code itself, marked as unknown.
 */
#include "cli/stat_criteria.h"

#include "cli/stat_texts.h"
#include "shared/formatting.h"
#include "text/cp949.h"

#include <exception>

namespace moxe::stat {
namespace {

// A failed read clears the list, so every lookup in it finds no name and its codes are shown bare.
// The message is kept rather than thrown, so the other lists still load. `box` is only a target
// the call needs.
void loadList(std::string_view file, shared::TZ0xxArray& list, const std::string& allEntry,
              std::vector<std::string>& problems) {
    shared::CodeItemList box;
    try {
        shared::LoadCodeCombo(file, list, allEntry, box);
    } catch (const std::exception& e) {
        list.clear();
        problems.push_back(e.what());
    }
}

// The name of `code` in `list` as the window finds it (FindCodeName over the box's items).
std::optional<std::string> codeName(const std::string& code, const shared::TZ0xxArray& list) {
    // An empty result is taken to mean the list has no entry for the code.
    std::string name = shared::FindCodeName(code, list, static_cast<int>(list.size()));
    if (name.empty())
        return std::nullopt;
    return name;
}

// The respondent group: the reply gives its 1-based position in the list.
std::optional<std::string> targetName(const std::string& position, const shared::TZ0xxArray& list) {
    // Checked before stoul: at most nine digits fit an unsigned long, so stoul cannot overflow.
    // The digit test also keeps out the signs and spaces that stoul would accept.
    if (position.empty() || position.size() > 9 ||
        position.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::size_t n = std::stoul(position);
    // With a list of 5 entries, "3" gives list[2].Name, while "0" and "6" give nothing.
    if (n < 1 || n > list.size())
        return std::nullopt;
    return list[n - 1].Name;
}

std::optional<std::string> dateBasisName(const std::string& code) {
    // "1" picks the first date-basis name and "2" the second; any other code has no name.
    if (code == "1" || code == "2")
        return texts().dateBasisNames[code == "1" ? 0 : 1];
    return std::nullopt;
}

// "name (code)" for people; the code alone, marked, when no list entry has it.
std::string shown(const std::optional<std::string>& name, const std::string& code) {
    if (name)
        return *name + " (" + code + ")";
    return code + " (" + texts().unknownCode + ")";
}

} // namespace

void CodeLists::load() {
    const std::string all = text::cp949("전체");
    // Cleared first so that a second load reports only its own failures.
    problems.clear();
    // The target list alone gets an empty all-entry text.
    loadList("Z074.dat", target, "", problems);
    loadList("Z075.dat", ageBand, all, problems);
    loadList("Z076.dat", region, all, problems);
    loadList("Z001.dat", carrier, all, problems);
    loadList("Z077.dat", lostPhone, all, problems);
}

CriteriaNames nameCriteria(const Criteria& c, const CodeLists& lists) {
    CriteriaNames n;
    n.target = targetName(c.target, lists.target);
    // Both ends of the age range are looked up in the same age-band list.
    n.ageFrom = codeName(c.ageFrom, lists.ageBand);
    n.ageTo = codeName(c.ageTo, lists.ageBand);
    n.region = codeName(c.region, lists.region);
    n.carrier = codeName(c.carrier, lists.carrier);
    n.lostPhone = codeName(c.lostPhone, lists.lostPhone);
    n.dateBasis = dateBasisName(c.dateBasis);
    return n;
}

std::vector<std::vector<std::string>> criteriaRows(const Criteria& c, const CriteriaNames& n,
                                                   bool withCodes) {
    const StatTexts& t = texts();
    // With withCodes, or when no name was found, the cell is "name (01)" or "01 (unknown mark)";
    // otherwise it is the name alone.
    auto show = [withCodes](const std::optional<std::string>& name, const std::string& code) {
        return withCodes || !name ? shown(name, code) : *name;
    };
    // Only the terminal form keeps the work date as stored, while the period's dates are always
    // dashed. Released and gift read "yes" only for "Y"; any other value, empty included, reads
    // "no".
    return {
        {t.topic, c.topic},
        {t.workDate, withCodes ? c.workDate : shared::DashByLength(c.workDate)},
        {t.workSeq, c.workSeq},
        {t.target, show(n.target, c.target)},
        {t.ageBand, show(n.ageFrom, c.ageFrom) + " ~ " + show(n.ageTo, c.ageTo)},
        {t.region, show(n.region, c.region)},
        {t.carrier, show(n.carrier, c.carrier)},
        {t.lostPhone, show(n.lostPhone, c.lostPhone)},
        {t.released, c.handsetReleased == "Y" ? t.yes : t.no},
        {t.gift, c.giftGiven == "Y" ? t.yes : t.no},
        {t.dateBasis, show(n.dateBasis, c.dateBasis)},
        {t.period, shared::DashByLength(c.startDate) + " ~ " + shared::DashByLength(c.endDate)}};
}

} // namespace moxe::stat
