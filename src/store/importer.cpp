/*
 * Checks survey data row by row and writes it into one open write transaction, then rebuilds the
 * per-survey summary counts and commits, or rolls back if any row was refused. The constructor
 * opens the transaction. The add* methods check each row against in-memory sets of surveys,
 * questions and answers, which are loaded from the database at most once per survey. finish() then
 * settles the queued rows, orders the issues, recounts the touched surveys and commits. On SQLite,
 * respondent and response inserts are queued and settled in batches of kBatch; on PostgreSQL they
 * go through bulkAdd chunks, which the other add* methods close with flushChunk() before running
 * their own statements. Refused rows and files are remembered, so the rows that refer to them are
 * not reported a second time.
 */
#include "store/importer.h"

#include "store/messages.h"
#include "store/queries.h"
#include "store/schema.h"
#include "store/summary_sql.h"
#include "store/value_checks.h"
#include "text/cp949.h"

#include <algorithm>
#include <map>

namespace moxe::store {
namespace {

// Upper bounds for incoming numbers. The question and answer bounds must also fit the 14-bit
// fields of the packed keys, as asserted below.
constexpr std::int64_t kMaxQuestion = 9999;
constexpr std::int64_t kMaxAnswer = 9999;
constexpr std::int64_t kMaxAge = 150;
constexpr std::int64_t kMaxTarget = 99;
// settle() calls the progress callback once at least this many queued rows have been settled since
// the last call.
constexpr std::int64_t kProgressEvery = 100000;
// Rows sent before their answers are read (PostgreSQL: one round trip for all of them).
constexpr std::size_t kBatch = 512;

// work_seq runs from 1 to this value, so it fits the three decimal digits the survey key reserves
// for it.
constexpr std::int64_t kMaxSerial = 999;

// A survey's key packs its date and serial into one number: date * 1000 + serial, the
// serial in the last three decimal digits.
static_assert(kMaxSerial < 1000, "the serial must fit the last three digits of a survey key");
// 99991231 is the largest yyyymmdd value, so no valid work date can push a key past 64 bits. For
// example, 20240105 with serial 7 gives 20240105007.
static_assert(99991231LL * 1000 + kMaxSerial <= INT64_MAX, "a survey key must fit 64 bits");

// Question and answer keys pack the survey id above 28 bits, the question number in bits 14
// to 27 and the answer number in bits 0 to 13.
constexpr int kNumberBits = 14;
// Both numbers stay below 16384, so a question number cannot spill into the survey-id bits and an
// answer number cannot spill into the question bits.
static_assert(kMaxQuestion < (1 << kNumberBits) && kMaxAnswer < (1 << kNumberBits),
              "question and answer numbers must fit their 14 bits of the packed keys");

// Folds the digits into one decimal number. Every caller checks isValidDate first, so each
// character is a digit. Example: "20240105" and 7 give 20240105 * 1000 + 7 = 20240105007.
std::int64_t surveyKey(std::string_view workDate, std::int64_t workSeq) {
    std::int64_t d = 0;
    for (char c : workDate)
        d = d * 10 + (c - '0');
    return d * 1000 + workSeq;
}

// Gives the readable key used in messages and in Pending::key, e.g. "20240105-7".
std::string keyText(std::string_view workDate, std::int64_t workSeq) {
    return std::string(workDate) + "-" + std::to_string(workSeq);
}

// The answer bits stay zero, so answerKey can OR its number in. Example: id 3 and question 2 give
// (3 << 28) | (2 << 14) = 805306368 + 32768 = 805339136.
std::uint64_t questionKey(std::int64_t id, std::int64_t q) {
    return (static_cast<std::uint64_t>(id) << (2 * kNumberBits)) |
           (static_cast<std::uint64_t>(q) << kNumberBits);
}
// Joins the survey id and the respondent ID with the unit separator 0x1f, so id 12 and "A7" become
// "12\x1fA7". These keys fill refusedRespondents_.
std::string respondentKey(std::int64_t id, std::string_view respondentId) {
    return std::to_string(id) + '\x1f' + std::string(respondentId);
}

// Example: id 3, question 2 and answer 5 give 805339136 | 5 = 805339141.
std::uint64_t answerKey(std::int64_t id, std::int64_t q, std::int64_t a) {
    return questionKey(id, q) | static_cast<std::uint64_t>(a);
}

} // namespace

Importer::Importer(Connection& db, ImportOptions options) : db_(db), options_(std::move(options)) {
    checkSchema(db_);
    bulk_ = db_.engine() == Engine::postgresql;
    if (bulk_)
        dropBulkForeignKeys(db_);
    // Every reference is checked here before a row goes in (and replaced surveys are removed
    // children first), so SQLite's own per-row foreign-key lookups would only repeat the same
    // index searches. The pragma works outside transactions only.
    if (db_.engine() == Engine::sqlite)
        db_.exec("PRAGMA foreign_keys = OFF");
    try {
        db_.beginWrite();
    } catch (...) {
        restoreForeignKeys();
        throw;
    }
    try {
        // Imports queue behind each other; readers are never blocked.
        if (db_.engine() == Engine::postgresql) {
            // The lock lasts until the transaction ends. The MAX(survey_id) read below therefore
            // cannot be raced by another import that takes the same lock.
            db_.exec("LOCK TABLE surveys IN SHARE ROW EXCLUSIVE MODE");
            // Row by row, an index is always the way; a plan made while the tables were still
            // small must not scan them whole for every row once they have grown.
            db_.exec("SET LOCAL enable_seqscan = off");
        }
        // New surveys take ids counted up from here in memory. On an empty table COALESCE yields
        // 0, so the first id is 1.
        Statement& st = db_.cached("SELECT COALESCE(MAX(survey_id), 0) FROM surveys");
        st.execute();
        if (st.next())
            nextSurveyId_ = st.getInt(0) + 1;
    } catch (...) {
        db_.rollback();
        restoreForeignKeys();
        throw;
    }
}

// open_ stays true when finish() was never called or threw before it ended the transaction.
Importer::~Importer() {
    if (!open_)
        return;
    // The first attempt may only collect the failure of rows still queued; the second then
    // ends the transaction. A broken connection drops it by itself.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db_.rollback();
            break;
        } catch (...) {
        }
    }
    restoreForeignKeys();
}

void Importer::restoreForeignKeys() noexcept {
    if (db_.engine() != Engine::sqlite)
        return;
    try {
        db_.exec("PRAGMA foreign_keys = ON");
    } catch (...) {
        // Only a broken connection refuses; it is not used again.
    }
}

namespace {

// Indexes 0 to 8 count ages 10-19 up to 90-99, and index 9 counts everyone. Age 47 adds to [3] and
// [9]; age 5 or 120 adds to [9] only.
void addAge(BandCounts& c, std::int64_t age) {
    if (age >= 10 && age <= 99)
        ++c[static_cast<std::size_t>(age / 10 - 1)];
    ++c[9];
}

} // namespace

// Deleting first makes the recount replace the survey's old summary rather than add to it, on both
// engines.
void Importer::recount(std::int64_t id) {
    db_.cached("DELETE FROM answer_counts WHERE survey_id = $1").run(id);
    db_.cached("DELETE FROM respondent_counts WHERE survey_id = $1").run(id);
    using namespace std::string_literals;
    if (db_.engine() == Engine::postgresql) {
        // PostgreSQL aggregates by hashing: the GROUP BY is the fast way there.
        db_.cached("INSERT INTO answer_counts (survey_id, question_no, answer_no, "s +
                   detail::kCountColumns + ") " + detail::answerCountsFromResponses())
            .run(id);
        db_.cached("INSERT INTO respondent_counts (survey_id, "s + detail::kCountColumns + ") " +
                   detail::respondentCountsFromRespondents())
            .run(id);
        return;
    }
    // SQLite would sort every response for the GROUP BY; one pass in key order, counting into
    // a map of the survey's answers, is several times faster and holds O(answers) memory.
    std::map<std::pair<std::int64_t, std::int64_t>, BandCounts> answers;
    // last keeps the map slot of the previous key, so a run of rows with the same key skips the
    // lookup. std::map nodes do not move on insertion, so the pointer stays valid. lastKey starts
    // at {-1, -1}, which no real question number matches.
    BandCounts* last = nullptr;
    std::pair<std::int64_t, std::int64_t> lastKey{-1, -1};
    Statement& scan =
        db_.cached("SELECT r.question_no, r.answer_no, p.age FROM responses r JOIN respondents p"
                   " ON p.survey_id = r.survey_id AND p.respondent_id = r.respondent_id"
                   " WHERE r.survey_id = $1");
    scan.bind(1, id);
    scan.each([&](Statement& row) {
        std::pair<std::int64_t, std::int64_t> key{row.getInt(0), row.getInt(1)};
        if (key != lastKey) {
            last = &answers[key];
            lastKey = key;
        }
        addAge(*last, row.getInt(2));
    });
    Statement& put = db_.cached(
        "INSERT INTO answer_counts (survey_id, question_no, answer_no, "s + detail::kCountColumns +
        ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)");
    // Only answers that received at least one response get an answer_counts row; the map hands
    // them over in ascending key order.
    for (const auto& [key, c] : answers) {
        put.bind(1, id);
        put.bind(2, key.first);
        put.bind(3, key.second);
        for (int i = 0; i < 10; ++i)
            put.bind(4 + i, c[static_cast<std::size_t>(i)]);
        put.execute();
    }
    BandCounts respondents{};
    Statement& ages = db_.cached("SELECT age FROM respondents WHERE survey_id = $1");
    ages.bind(1, id);
    ages.each([&](Statement& row) { addAge(respondents, row.getInt(0)); });
    // Index 9 is the total, so a survey without respondents gets no respondent_counts row at all.
    if (respondents[9] > 0) {
        Statement& total =
            db_.cached("INSERT INTO respondent_counts (survey_id, "s + detail::kCountColumns +
                       ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)");
        total.bind(1, id);
        for (int i = 0; i < 10; ++i)
            total.bind(2 + i, respondents[static_cast<std::size_t>(i)]);
        total.execute();
    }
}

// Every issue is counted, and failed() reads that count. Texts beyond maxIssues are dropped, yet
// the import still rolls back; with maxIssues 0 no text is kept at all.
void Importer::reject(const Where& at, std::string reason) {
    ++issueCount_;
    if (issues_.size() < options_.maxIssues)
        issues_.push_back({std::string(at.file), at.line, std::move(reason)});
}

void Importer::addOperator(const Where& at, std::string_view userId, std::string_view name,
                           std::string_view orgCode) {
    // Any open COPY chunk must be completed before this row's own statement runs on the
    // connection.
    flushChunk();
    for (auto [col, v, max] : {std::tuple{"user_id", userId, 20}, std::tuple{"name", name, 40},
                               std::tuple{"org_code", orgCode, 10}}) {
        if (std::string p = textProblem(col, v, static_cast<std::size_t>(max)); !p.empty())
            return reject(at, p);
    }
    // A user ID repeated within this import is refused. One that exists only in the database is
    // overwritten through ON CONFLICT ... DO UPDATE.
    if (!operators_.insert(std::string(userId)).second)
        return reject(at, msg::duplicate("user_id " + msg::q(userId)));
    db_.cached("INSERT INTO operators (user_id, name, org_code) VALUES ($1, $2, $3)"
               " ON CONFLICT (user_id) DO UPDATE SET name = excluded.name,"
               " org_code = excluded.org_code")
        .run(userId, name, orgCode);
    ++counts_.operators;
}

void Importer::addSurvey(const Where& at, const SurveyRecord& s) {
    flushChunk();
    if (!isValidDate(s.workDate))
        return reject(at, msg::badDate("work_date", s.workDate));
    if (s.workSeq < 1 || s.workSeq > kMaxSerial)
        return reject(at, msg::notInRange("work_seq", std::to_string(s.workSeq), 1, kMaxSerial));
    const std::int64_t key = surveyKey(s.workDate, s.workSeq);
    const std::string kt = keyText(s.workDate, s.workSeq);
    // The key is claimed before the other checks. A second row with the same key is therefore a
    // duplicate even when the first was refused further down.
    if (!importedSurveys_.insert(key).second)
        return reject(at, msg::duplicate("work_date, work_seq " + kt));
    // From here a refused survey is marked absent, so that the rows hanging off it add no
    // further reports of their own.
    surveys_[key] = -1;
    std::optional<std::int64_t> existing = surveyId(db_, s.workDate, s.workSeq);
    if (existing && !options_.replace)
        return reject(at, msg::surveyExists(kt));
    if (std::string p = textProblem("topic", s.topic, 100); !p.empty())
        return reject(at, p);
    if (s.target < 1 || s.target > kMaxTarget)
        return reject(at, msg::notInRange("target", std::to_string(s.target), 1, kMaxTarget));
    for (auto [col, v] : {std::pair{"age_from", &s.ageFrom}, std::pair{"age_to", &s.ageTo},
                          std::pair{"region", &s.region}, std::pair{"carrier", &s.carrier},
                          std::pair{"lost_phone", &s.lostPhone}})
        if (!isCode(*v))
            return reject(at, msg::badCode(col, *v));
    // Ages are compared as numbers only when both codes are all digits; other codes pass without
    // an order check.
    if (isDigits(s.ageFrom) && isDigits(s.ageTo) && std::stoll(s.ageFrom) > std::stoll(s.ageTo))
        return reject(at, msg::ageOrder(s.ageFrom, s.ageTo));
    for (auto [col, v] :
         {std::pair{"handset_released", &s.handsetReleased}, std::pair{"gift_given", &s.giftGiven},
          std::pair{"progress", &s.progress}})
        if (*v != "Y" && *v != "N")
            return reject(at, msg::badYesNo(col, *v));
    if (s.dateBasis != "1" && s.dateBasis != "2")
        return reject(at, msg::badDateBasis(s.dateBasis));
    if (!isValidDate(s.startDate))
        return reject(at, msg::badDate("start_date", s.startDate));
    if (!isValidDate(s.endDate))
        return reject(at, msg::badDate("end_date", s.endDate));
    // Valid yyyymmdd strings compare as text in date order, e.g. "20240215" < "20240301".
    if (s.startDate > s.endDate)
        return reject(at, msg::periodOrder(s.startDate, s.endDate));

    // The old survey's rows are deleted in the database. Its id is dropped from shapeLoaded_ and
    // touched_, so it is neither consulted nor recounted afterwards.
    if (existing) {
        deleteSurvey(db_, *existing);
        shapeLoaded_.erase(*existing);
        touched_.erase(*existing);
        ++counts_.replaced;
    }
    // A replacing survey gets a fresh id; the deleted id is not reused.
    const std::int64_t id = nextSurveyId_++;
    db_.cached("INSERT INTO surveys (survey_id, work_date, work_seq, topic, target, age_from,"
               " age_to, region, carrier, lost_phone, handset_released, gift_given, date_basis,"
               " start_date, end_date, progress)"
               " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)")
        .run(id, s.workDate, s.workSeq, s.topic, s.target, s.ageFrom, s.ageTo, s.region, s.carrier,
             s.lostPhone, s.handsetReleased, s.giftGiven, s.dateBasis, s.startDate, s.endDate,
             s.progress);
    surveys_[key] = id;
    shapeLoaded_.insert(id); // a new survey has no questions yet
    ++counts_.surveys;
}

std::optional<std::int64_t> Importer::survey(const Where& at, std::string_view workDate,
                                             std::int64_t workSeq) {
    // Rows that point at an invalid key are refused here, before any lookup.
    if (!isValidDate(workDate)) {
        reject(at, msg::badDate("work_date", workDate));
        return std::nullopt;
    }
    if (workSeq < 1 || workSeq > kMaxSerial) {
        reject(at, msg::notInRange("work_seq", std::to_string(workSeq), 1, kMaxSerial));
        return std::nullopt;
    }
    const std::int64_t key = surveyKey(workDate, workSeq);
    auto it = surveys_.find(key);
    // Each key hits the database at most once; a miss is cached as -1. The open chunk is flushed
    // before the query runs.
    if (it == surveys_.end()) {
        flushChunk();
        it = surveys_.emplace(key, surveyId(db_, workDate, workSeq).value_or(-1)).first;
    }
    if (it->second < 0) {
        // A survey refused earlier in this import has been reported once already.
        if (!importedSurveys_.contains(key) && !refusedSurveys_.contains(key) &&
            !refusedFiles_.contains(RowKind::surveys))
            reject(at, msg::noSurvey(keyText(workDate, workSeq)));
        return std::nullopt;
    }
    return it->second;
}

// Fills questions_ and answers_ with what the database already holds for the survey, once per
// survey. New surveys are marked in addSurvey and skip the queries.
void Importer::loadShape(std::int64_t id) {
    if (shapeLoaded_.contains(id))
        return;
    flushChunk();
    Statement& q = db_.cached("SELECT question_no FROM questions WHERE survey_id = $1");
    q.run(id);
    while (q.next())
        questions_.insert(questionKey(id, q.getInt(0)));
    Statement& a = db_.cached("SELECT question_no, answer_no FROM answers WHERE survey_id = $1");
    a.run(id);
    while (a.next())
        answers_.insert(answerKey(id, a.getInt(0), a.getInt(1)));
    shapeLoaded_.insert(id);
}

void Importer::addQuestion(const Where& at, std::string_view workDate, std::int64_t workSeq,
                           std::int64_t questionNo, std::string_view text) {
    flushChunk();
    auto id = survey(at, workDate, workSeq);
    if (!id)
        return;
    if (questionNo < 1 || questionNo > kMaxQuestion)
        return reject(at,
                      msg::notInRange("question_no", std::to_string(questionNo), 1, kMaxQuestion));
    // Remembering the question keeps its answer rows silent, since addAnswer drops answers to
    // refused questions.
    if (std::string p = textProblem("question_text", text, 200); !p.empty()) {
        refusedQuestions_.insert(questionKey(*id, questionNo));
        return reject(at, p);
    }
    loadShape(*id);
    // questions_ holds both the questions already stored and those of this import, so either kind
    // of duplicate is caught.
    if (!questions_.insert(questionKey(*id, questionNo)).second)
        return reject(
            at, msg::duplicate(keyText(workDate, workSeq) + " 문항 " + std::to_string(questionNo)));
    db_.cached("INSERT INTO questions (survey_id, question_no, question_text) VALUES ($1, $2, $3)")
        .run(*id, questionNo, text);
    ++counts_.questions;
}

void Importer::addAnswer(const Where& at, std::string_view workDate, std::int64_t workSeq,
                         std::int64_t questionNo, std::int64_t answerNo, std::string_view text) {
    flushChunk();
    auto id = survey(at, workDate, workSeq);
    if (!id)
        return;
    if (questionNo < 1 || questionNo > kMaxQuestion)
        return reject(at,
                      msg::notInRange("question_no", std::to_string(questionNo), 1, kMaxQuestion));
    if (answerNo < 1 || answerNo > kMaxAnswer)
        return reject(at, msg::notInRange("answer_no", std::to_string(answerNo), 1, kMaxAnswer));
    // The refused question has been reported with its own row.
    if (refusedQuestions_.contains(questionKey(*id, questionNo)))
        return;
    if (std::string p = textProblem("answer_text", text, 200); !p.empty()) {
        refusedAnswers_.insert(answerKey(*id, questionNo, answerNo));
        return reject(at, p);
    }
    loadShape(*id);
    const std::string kt = keyText(workDate, workSeq);
    // An answer to a missing question is remembered as refused, so its responses add no reports.
    // It is not reported either when the questions file was refused unread.
    if (!questions_.contains(questionKey(*id, questionNo))) {
        refusedAnswers_.insert(answerKey(*id, questionNo, answerNo));
        if (refusedFiles_.contains(RowKind::questions))
            return;
        return reject(at, msg::noQuestion(kt, questionNo));
    }
    if (!answers_.insert(answerKey(*id, questionNo, answerNo)).second)
        return reject(at, msg::duplicate(kt + " 문항 " + std::to_string(questionNo) + " 답변 " +
                                         std::to_string(answerNo)));
    db_.cached("INSERT INTO answers (survey_id, question_no, answer_no, answer_text)"
               " VALUES ($1, $2, $3, $4)")
        .run(*id, questionNo, answerNo, text);
    ++counts_.answers;
}

void Importer::addRespondent(const Where& at, std::string_view workDate, std::int64_t workSeq,
                             std::string_view respondentId, std::int64_t age) {
    // No flushChunk here: bulkAdd continues the open chunk of this file.
    auto id = survey(at, workDate, workSeq);
    if (!id)
        return;
    if (std::string p = textProblem("respondent_id", respondentId, 40); !p.empty()) {
        refusedRespondents_.insert(respondentKey(*id, respondentId));
        return reject(at, p);
    }
    if (age < 0 || age > kMaxAge) {
        refusedRespondents_.insert(respondentKey(*id, respondentId));
        return reject(at, msg::notInRange("age", std::to_string(age), 0, kMaxAge));
    }
    if (bulk_)
        return bulkAdd(at, false, {at.line, *id, std::string(respondentId), age, 0}, workDate,
                       workSeq);
    // A change of file settles the previous file's queued rows before this row joins the queue.
    enter(at);
    queueRespondent(at, *id, keyText(workDate, workSeq), respondentId, age);
}

// ON CONFLICT DO NOTHING turns a duplicate into zero changed rows instead of an error, and
// settle() reports that as a duplicate respondent.
void Importer::queueRespondent(const Where& at, std::int64_t survey, const std::string& key,
                               std::string_view respondentId, std::int64_t age) {
    Statement& st = db_.cached("INSERT INTO respondents (survey_id, respondent_id, age)"
                               " VALUES ($1, $2, $3) ON CONFLICT DO NOTHING");
    st.bind(1, survey);
    st.bind(2, respondentId);
    st.bind(3, age);
    st.queue();
    pending_.push_back(
        {false, std::string(at.file), at.line, survey, key, std::string(respondentId), 0});
    // A full batch is answered at once, which keeps the queue and pending_ bounded at kBatch.
    if (pending_.size() >= kBatch)
        settle();
}

void Importer::addResponse(const Where& at, std::string_view workDate, std::int64_t workSeq,
                           std::string_view respondentId, std::int64_t questionNo,
                           std::int64_t answerNo) {
    auto id = survey(at, workDate, workSeq);
    if (!id)
        return;
    loadShape(*id);
    // Checked before the number ranges. For out-of-range numbers the lookup misses and the range
    // test below picks the message.
    if (!answers_.contains(answerKey(*id, questionNo, answerNo))) {
        if (refusedFiles_.contains(RowKind::answers) || refusedFiles_.contains(RowKind::questions))
            return; // the answer may have been in the file refused
        if (questionNo >= 1 && questionNo <= kMaxQuestion && answerNo >= 1 &&
            answerNo <= kMaxAnswer &&
            (refusedAnswers_.contains(answerKey(*id, questionNo, answerNo)) ||
             refusedQuestions_.contains(questionKey(*id, questionNo))))
            return; // reported with its own row
        if (questionNo >= 1 && questionNo <= kMaxQuestion &&
            !questions_.contains(questionKey(*id, questionNo)))
            return reject(at, msg::noQuestion(keyText(workDate, workSeq), questionNo));
        return reject(at, msg::noAnswer(keyText(workDate, workSeq), questionNo, answerNo));
    }
    if (bulk_)
        return bulkAdd(at, true, {at.line, *id, std::string(respondentId), questionNo, answerNo},
                       workDate, workSeq);
    enter(at);
    // In-process lookups cost next to nothing, and a plain one-row insert spares SQLite a
    // statement journal: check the respondent once for its run of rows, then insert.
    if (lastRespondentSurvey_ != *id || lastRespondent_ != respondentId) {
        Statement& r =
            db_.cached("SELECT 1 FROM respondents WHERE survey_id = $1 AND respondent_id = $2");
        r.run(*id, respondentId);
        if (!r.next()) {
            if (!respondentSilenced(*id, respondentId))
                reject(at, msg::noRespondent(keyText(workDate, workSeq), respondentId));
            return;
        }
        lastRespondentSurvey_ = *id;
        lastRespondent_ = respondentId;
    }
    // On SQLite the respondent is known to exist at this point, so a zero change count in settle()
    // can only mean a duplicate response.
    queueResponse(at, *id, keyText(workDate, workSeq), respondentId, questionNo, answerNo);
}

void Importer::queueResponse(const Where& at, std::int64_t survey, const std::string& key,
                             std::string_view respondentId, std::int64_t questionNo,
                             std::int64_t answerNo) {
    // On PostgreSQL (the rows of a refused COPY chunk) the respondent check rides along with
    // the insert, so the rows can be pipelined; a row that did not go in is explained when the
    // batch is settled.
    const char* insert =
        db_.engine() == Engine::sqlite
            ? "INSERT INTO responses (survey_id, respondent_id, question_no, answer_no)"
              " VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING"
            : "INSERT INTO responses (survey_id, respondent_id, question_no, answer_no)"
              " SELECT $1, $2, $3, $4 WHERE EXISTS (SELECT 1 FROM respondents"
              " WHERE survey_id = $1 AND respondent_id = $2) ON CONFLICT DO NOTHING";
    // The SQLite text has no existence check because addResponse has already done it.
    Statement& st = db_.cached(insert);
    st.bind(1, survey);
    st.bind(2, respondentId);
    st.bind(3, questionNo);
    st.bind(4, answerNo);
    st.queue();
    pending_.push_back(
        {true, std::string(at.file), at.line, survey, key, std::string(respondentId), questionNo});
    if (pending_.size() >= kBatch)
        settle();
}

void Importer::enter(const Where& at) {
    if (at.file != currentFile_) {
        settle();
        currentFile_ = std::string(at.file);
    }
}

void Importer::settle() {
    if (pending_.empty())
        return;
    // takeQueued returns one changed-row count per queued statement, in queue order, and entry i
    // is matched with pending_[i].
    std::vector<std::int64_t> changed = db_.takeQueued();
    if (changed.size() != pending_.size())
        throw DbError("queued runs and their answers are out of step");
    // pending_ is emptied at once, matching the answers just taken.
    std::vector<Pending> rows;
    rows.swap(pending_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Pending& p = rows[i];
        const Where at{p.file, p.line};
        if (changed[i] > 0) {
            touched_.insert(p.survey);
            ++(p.response ? counts_.responses : counts_.respondents);
            continue;
        }
        // The only conflict a respondent insert ignores is an existing row, so zero changed rows
        // means a duplicate.
        if (!p.response) {
            reject(at, msg::duplicate(p.key + " 응답자 " + msg::q(p.respondentId)));
            continue;
        }
        // A response that did not go in either lacks its respondent (the PostgreSQL WHERE EXISTS)
        // or repeats an existing response; the query tells the two apart.
        Statement& r =
            db_.cached("SELECT 1 FROM respondents WHERE survey_id = $1 AND respondent_id = $2");
        r.run(p.survey, p.respondentId);
        if (!r.next()) {
            if (!respondentSilenced(p.survey, p.respondentId))
                reject(at, msg::noRespondent(p.key, p.respondentId));
            continue;
        }
        reject(at, msg::duplicate(p.key + " 응답자 " + msg::q(p.respondentId) + " 문항 " +
                                  std::to_string(p.question)));
    }
    // Rows are counted whether they went in or not, so progress follows the input read.
    rowsSinceProgress_ += static_cast<std::int64_t>(rows.size());
    if (rowsSinceProgress_ >= kProgressEvery) {
        rowsSinceProgress_ = 0;
        if (options_.progress)
            options_.progress(counts_);
    }
}

void Importer::rowRefused(RowKind kind, const RowKey& k) {
    // Keys that would fail survey() add nothing; the refused row has been reported already.
    if (!isValidDate(k.workDate) || k.workSeq < 1 || k.workSeq > kMaxSerial)
        return;
    const std::int64_t key = surveyKey(k.workDate, k.workSeq);
    if (kind == RowKind::surveys) {
        // Marking the key absent makes survey() return nothing for rows that refer to it.
        // refusedSurveys_ keeps those rows from being reported again.
        refusedSurveys_.insert(key);
        surveys_[key] = -1;
        return;
    }
    auto it = surveys_.find(key);
    if (it == surveys_.end())
        it = surveys_.emplace(key, surveyId(db_, k.workDate, k.workSeq).value_or(-1)).first;
    const std::int64_t id = it->second;
    if (id < 0)
        return; // the missing survey speaks for its rows
    // Only numbers within range can form a packed key, so refusals with numbers out of range are
    // ignored.
    const bool question = k.questionNo >= 1 && k.questionNo <= kMaxQuestion;
    const bool answer = question && k.answerNo >= 1 && k.answerNo <= kMaxAnswer;
    if (kind == RowKind::questions && question)
        refusedQuestions_.insert(questionKey(id, k.questionNo));
    else if (kind == RowKind::answers && answer)
        refusedAnswers_.insert(answerKey(id, k.questionNo, k.answerNo));
    else if (kind == RowKind::respondents && !k.respondentId.empty())
        refusedRespondents_.insert(respondentKey(id, k.respondentId));
}

void Importer::fileRefused(RowKind kind) {
    refusedFiles_.insert(kind);
}

bool Importer::respondentSilenced(std::int64_t surveyId, std::string_view respondentId) const {
    return refusedFiles_.contains(RowKind::respondents) ||
           refusedRespondents_.contains(respondentKey(surveyId, respondentId));
}

bool Importer::finish() {
    if (!open_)
        return !failed();
    // The open chunk and the queued rows can still add issues, so both must be settled before
    // failed() is read.
    flushChunk();
    settle();
    // Batches report their rows a little later than the rows checked at once: put each file's
    // issues back into line order (files stay in the order they were read).
    for (auto run = issues_.begin(); run != issues_.end();) {
        auto end = std::find_if(run, issues_.end(),
                                [&](const ImportIssue& i) { return i.file != run->file; });
        std::stable_sort(
            run, end, [](const ImportIssue& a, const ImportIssue& b) { return a.line < b.line; });
        run = end;
    }
    if (failed()) {
        db_.rollback();
        open_ = false;
        restoreForeignKeys();
        return false;
    }
    // Surveys are recounted in ascending id order.
    std::vector<std::int64_t> ids(touched_.begin(), touched_.end());
    std::sort(ids.begin(), ids.end());
    if (!ids.empty() && db_.engine() == Engine::postgresql)
        db_.exec("SET LOCAL enable_seqscan = on; ANALYZE respondents, responses");
    for (std::int64_t id : ids)
        recount(id);
    if (options_.progress)
        options_.progress(counts_);
    // If commit throws, open_ stays true and the destructor rolls the transaction back.
    db_.commit();
    open_ = false;
    restoreForeignKeys();
    return true;
}

} // namespace moxe::store
