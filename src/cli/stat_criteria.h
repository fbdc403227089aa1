#pragma once
// The names of a survey's stored criteria, found in the code lists as the window's criteria
// panel finds them. Shared by moxe-stat and moxe-web. Texts are CP949.
#include "cli/stat_services.h"
#include "shared/code_table.h"

#include <optional>
#include <string>
#include <vector>

namespace moxe::stat {

// The code lists of the criteria panel, read from "..\data\" of the working directory as the
// window reads them. A list that cannot be read stays empty (its codes are shown bare) and
// its reason is kept in `problems` (CP949).
struct CodeLists {
    shared::TZ0xxArray target, ageBand, region, carrier, lostPhone;
    std::vector<std::string> problems;

    void load();
};

// Each criterion's name, or nothing when its list has no entry for the code.
struct CriteriaNames {
    std::optional<std::string> target, ageFrom, ageTo, region, carrier, lostPhone, dateBasis;
};

CriteriaNames nameCriteria(const Criteria& c, const CodeLists& lists);

// The criteria as (name, value) rows, as the criteria panel shows them: each name from its
// code list, with its code beside it for people on a terminal (`withCodes`: "서울 (01)", and
// the dates as stored) or alone for a spreadsheet (dates with dashes); a code no list has is
// shown bare and marked.
std::vector<std::vector<std::string>> criteriaRows(const Criteria& c, const CriteriaNames& names,
                                                   bool withCodes);

} // namespace moxe::stat
