/*
 * Groups the non-total rows by question number and splits each label into a question text and an
 * answer text. Rows with the same number join the question of the first such row, in row order,
 * and a row without a number is a question of its own. bodyOf strips the number prefix. splitAt
 * finds where the answer starts from what the bodies of one question share, and
 * StatisticsQuestionsOf cuts every body at that point.
 */
#include "shared/statistics_questions.h"

#include <algorithm>
#include <map>

namespace moxe::shared {

namespace {

constexpr std::string_view kSeparator = " - ";

// The label without its "N." prefix.
std::string_view bodyOf(const StatisticsCounts& row) {
    std::string_view label = row.label;
    // A non-empty question comes from the label's own leading digits, so the label starts with it
    // and a dot, and both are dropped.
    if (!row.question.empty())
        label.remove_prefix(row.question.size() + 1);
    return label;
}

// Where the answer starts: after the last " - " within the part all labels share, or after
// the last " - " of a lone label.
std::size_t splitAt(const std::vector<std::string_view>& bodies) {
    // Shrinks the shared prefix body by body; e.g. "Q - Yes" and "Q - No" share "Q - ", whose last
    // separator starts at byte 1.
    std::size_t common = bodies.front().size();
    for (std::string_view b : bodies) {
        std::size_t n = 0;
        while (n < common && n < b.size() && b[n] == bodies.front()[n])
            ++n;
        common = n;
    }
    std::string_view shared = bodies.front().substr(0, common);
    if (bodies.size() == 1)
        shared = bodies.front();
    std::size_t at = shared.rfind(kSeparator);
    // With several answers the shared part may end inside the separator itself.
    if (bodies.size() > 1 && at == std::string_view::npos) {
        std::size_t n = bodies.front().find(kSeparator);
        // A separator that begins within the shared bytes still marks the split.
        at = n != std::string_view::npos && n <= common ? n : std::string_view::npos;
    }
    return at;
}

} // namespace

std::vector<StatisticsQuestion> StatisticsQuestionsOf(const std::vector<StatisticsCounts>& rows) {
    std::vector<StatisticsQuestion> out;
    std::map<std::string, std::size_t> byNumber;
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].total)
            continue;
        const std::string& number = rows[r].question;
        // Empty numbers are never looked up or stored, so each such row starts a new question.
        auto found = number.empty() ? byNumber.end() : byNumber.find(number);
        if (found == byNumber.end()) {
            if (!number.empty())
                byNumber.emplace(number, out.size());
            out.push_back(StatisticsQuestion{number, {}, {}});
            members.emplace_back();
            members.back().push_back(r);
        } else {
            members[found->second].push_back(r);
        }
    }
    for (std::size_t q = 0; q < out.size(); ++q) {
        std::vector<std::string_view> bodies;
        for (std::size_t r : members[q])
            bodies.push_back(bodyOf(rows[r]));
        std::size_t at = splitAt(bodies);
        // Without a separator the first body is the question and every body is a whole answer.
        if (at == std::string_view::npos) {
            out[q].text = std::string(bodies.front());
            for (std::size_t i = 0; i < bodies.size(); ++i)
                out[q].answers.push_back({std::string(bodies[i]), members[q][i]});
            continue;
        }
        out[q].text = std::string(bodies.front().substr(0, at));
        // The split point comes from the first body, so its substr is in range; a shorter body
        // gets an empty answer through the min.
        for (std::size_t i = 0; i < bodies.size(); ++i)
            out[q].answers.push_back(
                {std::string(bodies[i].substr(std::min(bodies[i].size(), at + kSeparator.size()))),
                 members[q][i]});
    }
    return out;
}

} // namespace moxe::shared
