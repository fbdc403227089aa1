#include "web/statistics_json.h"

#include "shared/statistics_shares.h"
#include "text/cp949.h"

#include <charconv>

namespace moxe::web {
namespace {

// The statistics document is the largest answer of the API (a few hundred cells, a thousand
// shares) and is asked for on every report: it is written straight into one string instead of
// a tree of JSON values, which took most of the request's time. Its shape is fixed, so the
// writer needs only texts, integers, numbers and null.

void appendString(std::string& out, std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

template <class T> void appendNumber(std::string& out, T value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void appendCp949Row(std::string& out, const std::vector<std::string>& cells) {
    out += '[';
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        appendString(out, text::toUtf8(cells[i]));
    }
    out += ']';
}

void appendShares(std::string& out, const std::vector<shared::ShareRow>& shares) {
    out += '[';
    for (std::size_t r = 0; r < shares.size(); ++r) {
        out += r > 0 ? ",[" : "[";
        for (std::size_t b = 0; b < shares[r].size(); ++b) {
            if (b > 0)
                out += ',';
            if (const auto ratio = shares[r][b].ratio())
                appendNumber(out, 100.0 * *ratio);
            else
                out += "null";
        }
        out += ']';
    }
    out += ']';
}

} // namespace

std::string statisticsJson(const stat::Statistics& s) {
    // The rows as numbers for the shared share code, from the reply's own integers (the grid
    // shows the same values with thousands commas); the question as the grid's label has it.
    std::vector<shared::StatisticsCounts> counts(s.counts.size());
    for (std::size_t r = 0; r < counts.size(); ++r) {
        counts[r].total = r + 1 == counts.size();
        if (!counts[r].total && r < s.questions.size())
            counts[r].question = std::to_string(s.questions[r]);
        std::copy(s.counts[r].begin(), s.counts[r].end(), counts[r].counts.begin());
    }

    std::string out;
    out.reserve(s.grid.size() * 400 + s.query.size() + 256);
    out += "{\"header\":";
    if (s.grid.empty())
        out += "[]";
    else
        appendCp949Row(out, s.grid.front());
    out += ",\"rows\":[";
    for (std::size_t r = 1; r < s.grid.size(); ++r) {
        if (r > 1)
            out += ',';
        appendCp949Row(out, s.grid[r]);
    }
    out += "],\"query\":";
    appendString(out, text::toUtf8(s.query));
    out += ",\"questions\":[";
    for (std::size_t r = 0; r < counts.size(); ++r) {
        if (r > 0)
            out += ',';
        appendNumber(out, r < s.questions.size() && !counts[r].total ? s.questions[r] : 0);
    }
    out += "],\"counts\":[";
    for (std::size_t r = 0; r < counts.size(); ++r) {
        out += r > 0 ? ",[" : "[";
        for (std::size_t b = 0; b < counts[r].counts.size(); ++b) {
            if (b > 0)
                out += ',';
            appendNumber(out, counts[r].counts[b]);
        }
        out += ']';
    }
    out += "],\"row_shares\":";
    appendShares(out, shared::RowShares(counts));
    out += ",\"column_shares\":";
    appendShares(out, shared::ColumnShares(counts));
    out += '}';
    return out;
}

} // namespace moxe::web
