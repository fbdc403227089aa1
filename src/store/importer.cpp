#include "store/importer.h"

#include "store/messages.h"
#include "store/queries.h"
#include "store/schema.h"
#include "store/summary_sql.h"
#include "text/cp949.h"

#include <algorithm>

namespace moxe::store {
namespace {

constexpr std::int64_t kMaxQuestion = 9999;
constexpr std::int64_t kMaxAnswer = 9999;
constexpr std::int64_t kMaxAge = 150;
constexpr std::int64_t kMaxTarget = 99;
constexpr std::int64_t kProgressEvery = 100000;

std::int64_t surveyKey(std::string_view workDate, std::int64_t workSeq) {
    std::int64_t d = 0;
    for (char c : workDate)
        d = d * 10 + (c - '0');
    return d * 1000 + workSeq;
}

std::string keyText(std::string_view workDate, std::int64_t workSeq) {
    return std::string(workDate) + "-" + std::to_string(workSeq);
}

std::uint64_t questionKey(std::int64_t id, std::int64_t q) {
    return (static_cast<std::uint64_t>(id) << 28) | (static_cast<std::uint64_t>(q) << 14);
}
std::string respondentKey(std::int64_t id, std::string_view respondentId) {
    return std::to_string(id) + '\x1f' + std::string(respondentId);
}

std::uint64_t answerKey(std::int64_t id, std::int64_t q, std::int64_t a) {
    return questionKey(id, q) | static_cast<std::uint64_t>(a);
}

bool isDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A code of a code list, or the run of asterisks that stands for every code.
bool isCode(std::string_view s) {
    if (s.empty() || s.size() > 10)
        return false;
    return isDigits(s) || std::all_of(s.begin(), s.end(), [](char c) { return c == '*'; });
}

} // namespace

bool isValidDate(std::string_view s) {
    if (s.size() != 8 || !isDigits(s))
        return false;
    int y = std::stoi(std::string(s.substr(0, 4)));
    int m = std::stoi(std::string(s.substr(4, 2)));
    int d = std::stoi(std::string(s.substr(6, 2)));
    if (y < 1900 || m < 1 || m > 12 || d < 1)
        return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = days[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        max = 29;
    return d <= max;
}

Importer::Importer(Connection& db, ImportOptions options) : db_(db), options_(std::move(options)) {
    checkSchema(db_);
    db_.beginWrite();
    try {
        // Imports queue behind each other; readers are never blocked.
        if (db_.engine() == Engine::postgresql)
            db_.exec("LOCK TABLE surveys IN SHARE ROW EXCLUSIVE MODE");
        Statement& st = db_.cached("SELECT COALESCE(MAX(survey_id), 0) FROM surveys");
        st.execute();
        if (st.next())
            nextSurveyId_ = st.getInt(0) + 1;
    } catch (...) {
        db_.rollback();
        throw;
    }
}

Importer::~Importer() {
    if (!open_)
        return;
    try {
        db_.rollback();
    } catch (...) {
        // A broken connection drops the transaction by itself.
    }
}

void Importer::reject(const Where& at, std::string reason) {
    ++issueCount_;
    if (issues_.size() < options_.maxIssues)
        issues_.push_back({std::string(at.file), at.line, std::move(reason)});
}

void Importer::tick() {
    if (++rowsSinceProgress_ >= kProgressEvery) {
        rowsSinceProgress_ = 0;
        if (options_.progress)
            options_.progress(counts_);
    }
}

namespace {

// Checks a text column: present, valid, representable in CP949 within `maxBytes`, no control
// characters. Returns the reason of refusal, or an empty text.
std::string textProblem(std::string_view col, std::string_view v, std::size_t maxBytes) {
    if (v.empty())
        return msg::empty(col);
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F)
            return msg::controlChar(col);
    std::string cp;
    if (!text::tryFromUtf8(v, cp))
        return msg::notCp949(col);
    if (cp.size() > maxBytes)
        return msg::tooLong(col, maxBytes);
    return {};
}

} // namespace

void Importer::addOperator(const Where& at, std::string_view userId, std::string_view name,
                           std::string_view orgCode) {
    for (auto [col, v, max] : {std::tuple{"user_id", userId, 20}, std::tuple{"name", name, 40},
                               std::tuple{"org_code", orgCode, 10}}) {
        if (std::string p = textProblem(col, v, static_cast<std::size_t>(max)); !p.empty())
            return reject(at, p);
    }
    if (!operators_.insert(std::string(userId)).second)
        return reject(at, msg::duplicate("user_id " + msg::q(userId)));
    db_.cached("INSERT INTO operators (user_id, name, org_code) VALUES ($1, $2, $3)"
               " ON CONFLICT (user_id) DO UPDATE SET name = excluded.name,"
               " org_code = excluded.org_code")
        .run(userId, name, orgCode);
    ++counts_.operators;
}

void Importer::addSurvey(const Where& at, const SurveyRecord& s) {
    if (!isValidDate(s.workDate))
        return reject(at, msg::badDate("work_date", s.workDate));
    if (s.workSeq < 1 || s.workSeq > 999)
        return reject(at, msg::notInRange("work_seq", std::to_string(s.workSeq), 1, 999));
    const std::int64_t key = surveyKey(s.workDate, s.workSeq);
    const std::string kt = keyText(s.workDate, s.workSeq);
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
    if (s.startDate > s.endDate)
        return reject(at, msg::periodOrder(s.startDate, s.endDate));

    if (existing) {
        deleteSurvey(db_, *existing);
        shapeLoaded_.erase(*existing);
        touched_.erase(*existing);
        ++counts_.replaced;
    }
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
    if (!isValidDate(workDate)) {
        reject(at, msg::badDate("work_date", workDate));
        return std::nullopt;
    }
    if (workSeq < 1 || workSeq > 999) {
        reject(at, msg::notInRange("work_seq", std::to_string(workSeq), 1, 999));
        return std::nullopt;
    }
    const std::int64_t key = surveyKey(workDate, workSeq);
    auto it = surveys_.find(key);
    if (it == surveys_.end())
        it = surveys_.emplace(key, surveyId(db_, workDate, workSeq).value_or(-1)).first;
    if (it->second < 0) {
        // A survey refused earlier in this import has been reported once already.
        if (!importedSurveys_.contains(key))
            reject(at, msg::noSurvey(keyText(workDate, workSeq)));
        return std::nullopt;
    }
    return it->second;
}

void Importer::loadShape(std::int64_t id) {
    if (shapeLoaded_.contains(id))
        return;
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
    auto id = survey(at, workDate, workSeq);
    if (!id)
        return;
    if (questionNo < 1 || questionNo > kMaxQuestion)
        return reject(at,
                      msg::notInRange("question_no", std::to_string(questionNo), 1, kMaxQuestion));
    if (std::string p = textProblem("question_text", text, 200); !p.empty()) {
        refusedQuestions_.insert(questionKey(*id, questionNo));
        return reject(at, p);
    }
    loadShape(*id);
    if (!questions_.insert(questionKey(*id, questionNo)).second)
        return reject(
            at, msg::duplicate(keyText(workDate, workSeq) + " 문항 " + std::to_string(questionNo)));
    db_.cached("INSERT INTO questions (survey_id, question_no, question_text) VALUES ($1, $2, $3)")
        .run(*id, questionNo, text);
    ++counts_.questions;
}

void Importer::addAnswer(const Where& at, std::string_view workDate, std::int64_t workSeq,
                         std::int64_t questionNo, std::int64_t answerNo, std::string_view text) {
    auto id = survey(at, workDate, workSeq);
    if (!id)
        return;
    if (questionNo < 1 || questionNo > kMaxQuestion)
        return reject(at,
                      msg::notInRange("question_no", std::to_string(questionNo), 1, kMaxQuestion));
    if (answerNo < 1 || answerNo > kMaxAnswer)
        return reject(at, msg::notInRange("answer_no", std::to_string(answerNo), 1, kMaxAnswer));
    if (refusedQuestions_.contains(questionKey(*id, questionNo)))
        return;
    if (std::string p = textProblem("answer_text", text, 200); !p.empty()) {
        refusedAnswers_.insert(answerKey(*id, questionNo, answerNo));
        return reject(at, p);
    }
    loadShape(*id);
    const std::string kt = keyText(workDate, workSeq);
    if (!questions_.contains(questionKey(*id, questionNo))) {
        refusedAnswers_.insert(answerKey(*id, questionNo, answerNo));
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
    Statement& st = db_.cached("INSERT INTO respondents (survey_id, respondent_id, age)"
                               " VALUES ($1, $2, $3) ON CONFLICT DO NOTHING");
    st.run(*id, respondentId, age);
    if (st.changes() == 0)
        return reject(
            at, msg::duplicate(keyText(workDate, workSeq) + " 응답자 " + msg::q(respondentId)));
    touched_.insert(*id);
    ++counts_.respondents;
    tick();
}

void Importer::addResponse(const Where& at, std::string_view workDate, std::int64_t workSeq,
                           std::string_view respondentId, std::int64_t questionNo,
                           std::int64_t answerNo) {
    auto id = survey(at, workDate, workSeq);
    if (!id)
        return;
    loadShape(*id);
    if (!answers_.contains(answerKey(*id, questionNo, answerNo))) {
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
    // The respondent check rides along with the insert; a row that did not go in is explained
    // afterwards, which is the rare path.
    Statement& st =
        db_.cached("INSERT INTO responses (survey_id, respondent_id, question_no, answer_no)"
                   " SELECT $1, $2, $3, $4 WHERE EXISTS (SELECT 1 FROM respondents"
                   " WHERE survey_id = $1 AND respondent_id = $2) ON CONFLICT DO NOTHING");
    st.run(*id, respondentId, questionNo, answerNo);
    if (st.changes() == 0) {
        Statement& r =
            db_.cached("SELECT 1 FROM respondents WHERE survey_id = $1 AND respondent_id = $2");
        r.run(*id, respondentId);
        if (!r.next()) {
            if (refusedRespondents_.contains(respondentKey(*id, respondentId)))
                return; // reported with its own row
            return reject(at, msg::noRespondent(keyText(workDate, workSeq), respondentId));
        }
        return reject(at,
                      msg::duplicate(keyText(workDate, workSeq) + " 응답자 " +
                                     msg::q(respondentId) + " 문항 " + std::to_string(questionNo)));
    }
    touched_.insert(*id);
    ++counts_.responses;
    tick();
}

void Importer::respondentRefused(std::string_view workDate, std::int64_t workSeq,
                                 std::string_view respondentId) {
    if (!isValidDate(workDate) || workSeq < 1 || workSeq > 999)
        return;
    auto it = surveys_.find(surveyKey(workDate, workSeq));
    if (it != surveys_.end() && it->second >= 0)
        refusedRespondents_.insert(respondentKey(it->second, respondentId));
}

bool Importer::finish() {
    if (!open_)
        return !failed();
    if (failed()) {
        open_ = false;
        db_.rollback();
        return false;
    }
    using namespace std::string_literals;
    std::vector<std::int64_t> ids(touched_.begin(), touched_.end());
    std::sort(ids.begin(), ids.end());
    for (std::int64_t id : ids) {
        db_.cached("DELETE FROM answer_counts WHERE survey_id = $1").run(id);
        db_.cached("DELETE FROM respondent_counts WHERE survey_id = $1").run(id);
        db_.cached("INSERT INTO answer_counts (survey_id, question_no, answer_no, "s +
                   detail::kCountColumns + ") " + detail::answerCountsFromResponses())
            .run(id);
        db_.cached("INSERT INTO respondent_counts (survey_id, "s + detail::kCountColumns + ") " +
                   detail::respondentCountsFromRespondents())
            .run(id);
    }
    if (options_.progress)
        options_.progress(counts_);
    open_ = false;
    db_.commit();
    return true;
}

} // namespace moxe::store
