/*
 * Imports a folder of CSV files into the store through an Importer. importDirectory finds the six
 * known files by case-insensitive name and reads them in fileSpecs order, each through a
 * FileReader. The reader takes the first record as the header, which must equal the spec's columns
 * exactly. It then checks each record's column count and number ranges and passes the record to
 * the Importer's add call for its kind. Problems go to the Importer with file and line, and so do
 * the keys of refused rows and files not fully read.
 */
#include "store/csv_import.h"

#include "store/csv_reader.h"
#include "store/messages.h"
#include "text/bytes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>

namespace moxe::store {
namespace {

namespace fs = std::filesystem;

struct FileSpec {
    const char* name;
    RowKind kind;
    std::vector<const char*> columns;
};

// The array order is the reading order, with operators and surveys before the files whose rows
// carry a work date and sequence; names are lower case to match the lowered folder names.
const std::array<FileSpec, 6>& fileSpecs() {
    static const std::array<FileSpec, 6> specs{{
        {"operators.csv", RowKind::operators, {"user_id", "name", "org_code"}},
        {"surveys.csv",
         RowKind::surveys,
         {"work_date", "work_seq", "topic", "target", "age_from", "age_to", "region", "carrier",
          "lost_phone", "handset_released", "gift_given", "date_basis", "start_date", "end_date",
          "progress"}},
        {"questions.csv",
         RowKind::questions,
         {"work_date", "work_seq", "question_no", "question_text"}},
        {"answers.csv",
         RowKind::answers,
         {"work_date", "work_seq", "question_no", "answer_no", "answer_text"}},
        {"respondents.csv",
         RowKind::respondents,
         {"work_date", "work_seq", "respondent_id", "age"}},
        {"responses.csv",
         RowKind::responses,
         {"work_date", "work_seq", "respondent_id", "question_no", "answer_no"}},
    }};
    return specs;
}

// A whole number and nothing else.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
    std::int64_t v = 0;
    // from_chars takes an optional minus but no plus or spaces, and the whole text must be used:
    // "42" gives 42, while "4 2", "+4" and "" give nothing.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// E.g. {"a", "b", "c"} becomes "a,b,c", the header text shown in reports.
std::string joined(const std::vector<const char*>& cols) {
    std::string s;
    for (const char* c : cols)
        s += (s.empty() ? "" : ",") + std::string(c);
    return s;
}

// Reads one file's records and hands each well-formed one to `row`.
class FileReader {
public:
    FileReader(Importer& imp, const FileSpec& spec) : imp_(imp), spec_(spec) {}

    void read(const fs::path& path) {
        file_ = path.filename().string();
        CsvCallbacks cb;
        cb.record = [this](const std::vector<std::string>& f, std::int64_t line) {
            record(f, line);
        };
        cb.problem = [this](std::int64_t line, std::string reason) {
            imp_.reject(where(line), std::move(reason));
        };
        cb.refused = [this](const std::vector<std::string>& f, std::int64_t line,
                            std::string reason) {
            imp_.reject(where(line), std::move(reason));
            // A record refused before any header means the header is lost, so the whole file is
            // skipped; later refusals in a skipped file report no row keys.
            if (!sawHeader_)
                sawHeader_ = skip_ = true; // a header that cannot be read: the rest means nothing
            else if (!skip_)
                refuseRow(f);
        };
        const bool whole = readCsv(path, cb);
        if (whole && !sawHeader_)
            imp_.reject(where(1), msg::badHeader(joined(spec_.columns)));
        // Rows of a file refused as a whole, or not read to its end, may be missed by the rows
        // of later files: those do not report them again.
        if (!whole || !sawHeader_ || skip_)
            imp_.fileRefused(spec_.kind);
    }

private:
    // Reports name the file as it is called in the folder.
    Where where(std::int64_t line) const { return {file_, line}; }

    void record(const std::vector<std::string>& f, std::int64_t line) {
        if (!sawHeader_) {
            sawHeader_ = true;
            // The header must match name for name, in order and in case, with no extra columns.
            bool same = f.size() == spec_.columns.size();
            for (std::size_t i = 0; same && i < f.size(); ++i)
                same = f[i] == spec_.columns[i];
            if (!same) {
                // Without the right header the columns mean nothing: the rest is not read.
                imp_.reject(where(line), msg::badHeader(joined(spec_.columns)));
                skip_ = true;
            }
            return;
        }
        if (skip_)
            return;
        if (f.size() != spec_.columns.size()) {
            imp_.reject(where(line), msg::columnCount(spec_.columns.size(), f.size()));
            // A record with the wrong count is reported with both counts, then refused by whatever
            // key columns it has.
            return refuseRow(f);
        }
        // at_, fields_ and bad_ describe the current record only; fields_ points at the reader's
        // vector and is valid just during dispatch.
        at_ = where(line);
        fields_ = &f;
        bad_ = false;
        dispatch();
    }

    // Tells the importer which row a refused record was, as far as its key columns (always
    // the first ones) say.
    void refuseRow(const std::vector<std::string>& f) {
        const auto field = [&](std::size_t i) {
            // Missing columns read as empty and non-numbers as 0, so a refused row always yields a
            // key.
            return i < f.size() ? std::string_view(f[i]) : "";
        };
        const auto number = [&](std::size_t i) {
            return wholeNumber(field(i)).value_or(0);
        };
        RowKey key;
        key.workDate = field(0);
        key.workSeq = number(1);
        switch (spec_.kind) {
        case RowKind::questions:
            key.questionNo = number(2);
            break;
        case RowKind::answers:
            key.questionNo = number(2);
            key.answerNo = number(3);
            break;
        case RowKind::respondents:
            key.respondentId = field(2);
            break;
        case RowKind::surveys:
            break;
        case RowKind::operators:
        case RowKind::responses:
            return; // no row refers to these
        }
        imp_.rowRefused(spec_.kind, key);
    }

    // A whole-number column; records the issue and gives nothing when it is none.
    std::int64_t number(std::size_t i, std::int64_t lo, std::int64_t hi) {
        const std::string& s = (*fields_)[i];
        const std::optional<std::int64_t> n = wholeNumber(s);
        const std::int64_t v = n.value_or(0);
        // E.g. a work_seq of "1000" against 1 to 999 is out of range, and an empty cell gets its
        // own message; only the first bad column of a record is reported, but each one sets bad_.
        if (!n || v < lo || v > hi) {
            if (!bad_)
                imp_.reject(at_, s.empty() ? msg::empty(spec_.columns[i])
                                           : msg::notInRange(spec_.columns[i], s, lo, hi));
            bad_ = true;
        }
        // The value comes back even when bad; callers use it only while bad_ is false.
        return v;
    }
    const std::string& text(std::size_t i) const { return (*fields_)[i]; }

    void dispatch() {
        const std::string_view name = spec_.name;
        // Operator rows have only text columns, so they are never refused here.
        if (name == "operators.csv")
            return imp_.addOperator(at_, text(0), text(1), text(2));
        if (name == "surveys.csv") {
            SurveyRecord s;
            s.workDate = text(0);
            s.workSeq = number(1, 1, 999);
            s.topic = text(2);
            s.target = number(3, 1, 99);
            s.ageFrom = text(4);
            s.ageTo = text(5);
            s.region = text(6);
            s.carrier = text(7);
            s.lostPhone = text(8);
            s.handsetReleased = text(9);
            s.giftGiven = text(10);
            s.dateBasis = text(11);
            s.startDate = text(12);
            s.endDate = text(13);
            s.progress = text(14);
            // Surveys refuse on their own and return, so the shared refusal below is not reached a
            // second time.
            if (!bad_)
                imp_.addSurvey(at_, s);
            else
                refuseRow(*fields_);
            return;
        }
        // Every other file has the work sequence in column 1, checked before its own columns, so a
        // bad sequence is the issue reported.
        const std::int64_t seq = number(1, 1, 999);
        if (name == "questions.csv") {
            std::int64_t q = number(2, 1, 9999);
            if (!bad_)
                imp_.addQuestion(at_, text(0), seq, q, text(3));
        } else if (name == "answers.csv") {
            std::int64_t q = number(2, 1, 9999);
            std::int64_t a = number(3, 1, 9999);
            if (!bad_)
                imp_.addAnswer(at_, text(0), seq, q, a, text(4));
        } else if (name == "respondents.csv") {
            std::int64_t age = number(3, 0, 150);
            if (!bad_)
                imp_.addRespondent(at_, text(0), seq, text(2), age);
        } else if (name == "responses.csv") {
            std::int64_t q = number(3, 1, 9999);
            std::int64_t a = number(4, 1, 9999);
            if (!bad_)
                imp_.addResponse(at_, text(0), seq, text(2), q, a);
        }
        // One refusal per bad record, after all its columns were checked.
        if (bad_)
            refuseRow(*fields_);
    }

    Importer& imp_;
    const FileSpec& spec_;
    std::string file_;
    bool sawHeader_ = false;
    bool skip_ = false;
    Where at_;
    const std::vector<std::string>* fields_ = nullptr;
    bool bad_ = false;
};

} // namespace

ImportReport importDirectory(Connection& db, const fs::path& dir, const ImportOptions& options) {
    ImportReport report;
    std::error_code ec;
    // A path that is not a folder, or cannot be checked, yields one issue before any Importer is
    // made.
    if (!fs::is_directory(dir, ec)) {
        report.issues.push_back({dir.string(), 0, msg::readError("폴더가 아닙니다")});
        report.issueCount = 1;
        return report;
    }
    // The desks' file system matches names without regard to case: "Responses.CSV" is the
    // responses file.
    std::map<std::string, fs::path> found; // by the name in lower case
    std::vector<std::string> unknown;
    std::vector<std::pair<std::string, std::string>> twice; // a name, and the one it repeats
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        const std::string lower = text::asciiLower(name);
        // Files whose names do not end in ".csv", in any case, are ignored without a report.
        if (!lower.ends_with(".csv"))
            continue;
        const bool known = std::any_of(fileSpecs().begin(), fileSpecs().end(),
                                       [&](const FileSpec& spec) { return lower == spec.name; });
        // When two names differ only in case, the one met first is kept and the other reported;
        // the folder's listing order decides which.
        if (!known)
            unknown.push_back(name);
        else if (auto [it, added] = found.emplace(lower, e.path()); !added)
            twice.emplace_back(name, it->second.filename().string());
    }
    // A folder that could not be listed ends the import with that error before any file is read.
    if (ec) {
        report.issues.push_back({dir.string(), 0, msg::readError(ec.message())});
        report.issueCount = 1;
        return report;
    }

    Importer imp(db, options);
    for (const std::string& name : unknown)
        imp.reject({name, 0}, msg::kUnknownFile);
    for (const auto& [name, other] : twice)
        imp.reject({name, 0}, msg::sameNameTwice(other));
    // Only a folder with no CSV file at all gets this, because unknown files were already reported
    // above.
    if (found.empty() && unknown.empty())
        imp.reject({dir.string(), 0}, msg::kNothingToImport);
    // Files are read in fileSpecs order, whatever the folder's order.
    for (const FileSpec& spec : fileSpecs()) {
        if (auto it = found.find(spec.name); it != found.end())
            FileReader(imp, spec).read(it->second);
    }
    report.ok = imp.finish();
    report.issues = imp.issues();
    report.issueCount = imp.issueCount();
    report.counts = imp.counts();
    return report;
}

} // namespace moxe::store
