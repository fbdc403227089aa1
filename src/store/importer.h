#pragma once
// Loading survey data into the database: one write transaction per import, every row checked
// (values, duplicates, references) before the import commits, nothing written when any row is
// refused, and the summary tables brought up to date in the same transaction.
//
// Rows arrive through the add* operations (from CSV files, see csv_import.h, or from the demo
// generator) in dependency order: operators, surveys, questions, answers, respondents,
// responses. Rows are written into the open transaction as they are checked, so memory stays
// bounded whatever the size of the input; a refused row only records an issue, and finish()
// then rolls everything back.
#include "store/db.h"
#include "store/value_checks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace moxe::store {

// Where a row came from: a file name (or "demo") and its line, from 1.
struct Where {
    std::string_view file;
    std::int64_t line = 0;
};

struct ImportIssue {
    std::string file;
    std::int64_t line = 0;
    std::string reason; // UTF-8
};

struct ImportCounts {
    std::int64_t operators = 0;
    std::int64_t surveys = 0;
    std::int64_t replaced = 0;
    std::int64_t questions = 0;
    std::int64_t answers = 0;
    std::int64_t respondents = 0;
    std::int64_t responses = 0;
};

struct ImportOptions {
    bool replace = false;        // a survey that exists already is swapped instead of refused
    std::size_t maxIssues = 100; // issues kept with their text; all are counted
    // Called now and then during long imports (every 100,000 rows or so).
    std::function<void(const ImportCounts&)> progress;
};

// The kinds of rows, one per import file.
enum class RowKind { operators, surveys, questions, answers, respondents, responses };

// The key fields of a row that was refused before it was checked; what the row does not name
// stays empty or 0.
struct RowKey {
    std::string_view workDate;
    std::int64_t workSeq = 0;
    std::string_view respondentId;
    std::int64_t questionNo = 0;
    std::int64_t answerNo = 0;
};

struct SurveyRecord {
    std::string workDate; // yyyymmdd
    std::int64_t workSeq = 0;
    std::string topic;
    std::int64_t target = 0; // 1-based respondent group
    std::string ageFrom, ageTo, region, carrier, lostPhone;
    std::string handsetReleased; // "Y" or "N"
    std::string giftGiven;       // "Y" or "N"
    std::string dateBasis;       // "1" or "2"
    std::string startDate, endDate;
    std::string progress; // "Y" in progress, "N" finished
};

class Importer {
public:
    // Starts the write transaction. Throws DbError when the database cannot take it.
    Importer(Connection& db, ImportOptions options = {});
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // Each checks its row and writes it, or records an issue for `at`. Texts are UTF-8.
    void addOperator(const Where& at, std::string_view userId, std::string_view name,
                     std::string_view orgCode);
    void addSurvey(const Where& at, const SurveyRecord& survey);
    void addQuestion(const Where& at, std::string_view workDate, std::int64_t workSeq,
                     std::int64_t questionNo, std::string_view text);
    void addAnswer(const Where& at, std::string_view workDate, std::int64_t workSeq,
                   std::int64_t questionNo, std::int64_t answerNo, std::string_view text);
    void addRespondent(const Where& at, std::string_view workDate, std::int64_t workSeq,
                       std::string_view respondentId, std::int64_t age);
    void addResponse(const Where& at, std::string_view workDate, std::int64_t workSeq,
                     std::string_view respondentId, std::int64_t questionNo, std::int64_t answerNo);

    // Records a refused row found before it reached the importer (a parse error).
    void reject(const Where& at, std::string reason);
    // Notes that a row of `kind` was refused before it reached the importer (its bytes, its
    // columns or one of its numbers), naming what its key fields hold, so that the rows that
    // refer to it add no reports of their own. Fields that do not form a key are ignored.
    void rowRefused(RowKind kind, const RowKey& key);
    // Notes that a whole file of rows of `kind` was refused unread (a bad header, a file that
    // cannot be read): a row that refers to a missing row of that kind adds no report, since
    // the row may well have been in the file.
    void fileRefused(RowKind kind);

    // With no issue: brings the summary of every touched survey up to date and commits, and
    // returns true. With issues: rolls back and returns false; nothing is written.
    [[nodiscard]] bool finish();

    bool failed() const { return issueCount_ > 0; }
    const std::vector<ImportIssue>& issues() const { return issues_; }
    std::int64_t issueCount() const { return issueCount_; }
    const ImportCounts& counts() const { return counts_; }

private:
    // The survey's internal id; nothing (and an issue) when it is neither in the database nor
    // in this import.
    std::optional<std::int64_t> survey(const Where& at, std::string_view workDate,
                                       std::int64_t workSeq);
    void loadShape(std::int64_t surveyId);
    // Reads the answers of the queued respondent and response rows and reports those that
    // did not go in.
    void settle();
    // Settles the rows of the previous file before a new file begins.
    void enter(const Where& at);
    // Brings the summary rows of one survey up to date from its responses.
    void recount(std::int64_t surveyId);
    void restoreForeignKeys() noexcept;
    // Whether a missing respondent goes unreported: its own row was refused, or its file.
    bool respondentSilenced(std::int64_t surveyId, std::string_view respondentId) const;

    // PostgreSQL loads respondent and response rows with COPY, in chunks of rows of one file
    // under a savepoint (importer_bulk.cpp). A chunk the server refuses (a duplicate key) is
    // rolled back to its savepoint and its rows sent again one by one, which names every bad
    // row; the rows of a chunk are kept until it is complete for that reason.
    struct BulkRow {
        std::int64_t line;
        std::int64_t survey;
        std::string respondentId;
        std::int64_t a; // age, or question number
        std::int64_t b; // answer number of a response
    };
    void bulkAdd(const Where& at, bool response, BulkRow row, std::string_view workDate,
                 std::int64_t workSeq);
    // Completes the open chunk: checks and counts its rows, or replays them when refused.
    void flushChunk();
    // The rows of a response chunk whose respondent is in neither the database nor this import.
    void reportOrphans();
    void replayChunk();
    void queueRespondent(const Where& at, std::int64_t survey, const std::string& key,
                         std::string_view respondentId, std::int64_t age);
    void queueResponse(const Where& at, std::int64_t survey, const std::string& key,
                       std::string_view respondentId, std::int64_t questionNo,
                       std::int64_t answerNo);
    // Databases made before COPY loading declared foreign keys on respondents and responses,
    // whose per-row checks cost more than the COPY itself; the importer checks those
    // references on its own. Drops them, in a short transaction of its own, where present.
    static void dropBulkForeignKeys(Connection& db);

    Connection& db_;
    ImportOptions options_;
    bool open_ = true;
    std::vector<ImportIssue> issues_;
    std::int64_t issueCount_ = 0;
    ImportCounts counts_;
    std::int64_t nextSurveyId_ = 1;
    std::int64_t rowsSinceProgress_ = 0;
    // Surveys by key (work date * 1000 + serial): the id, or -1 when known to be absent.
    std::unordered_map<std::int64_t, std::int64_t> surveys_;
    std::unordered_set<std::int64_t> importedSurveys_; // keys added by this import
    std::unordered_set<std::int64_t> shapeLoaded_;     // survey ids whose questions we hold
    std::unordered_set<std::uint64_t> questions_;      // (survey id, question)
    std::unordered_set<std::uint64_t> answers_;        // (survey id, question, answer)
    std::unordered_set<std::int64_t> touched_;         // survey ids whose counts change
    std::unordered_set<std::string> operators_;        // user IDs of this import
    // Rows refused in this import: the rows that refer to them are not reported again.
    std::unordered_set<std::uint64_t> refusedQuestions_;
    std::unordered_set<std::uint64_t> refusedAnswers_;
    std::unordered_set<std::string> refusedRespondents_;
    std::unordered_set<std::int64_t> refusedSurveys_; // keys of survey rows refused unchecked
    std::unordered_set<RowKind> refusedFiles_;
    // Respondent and response rows queued, waiting for the answer to their insert.
    struct Pending {
        bool response;
        std::string file;
        std::int64_t line;
        std::int64_t survey;
        std::string key; // "work date-serial", for messages
        std::string respondentId;
        std::int64_t question;
    };
    std::vector<Pending> pending_;
    // The respondent whose existence the last response row confirmed (SQLite).
    std::int64_t lastRespondentSurvey_ = -1;
    std::string lastRespondent_;
    std::string currentFile_;
    bool bulk_ = false; // COPY is used (PostgreSQL)
    bool chunkOpen_ = false;
    bool chunkResponses_ = false;
    std::string chunkFile_;
    std::vector<BulkRow> chunk_;
    std::string copyText_; // rows not yet handed to the connection
    std::unordered_map<std::int64_t, std::string> keyTexts_; // survey id: "work date-serial"
};

} // namespace moxe::store
