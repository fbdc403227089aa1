/*
 * Fills an empty database with a fixed demo data set. A seeded generator plans the surveys
 * relative to options.today, then the rows go through an Importer, parents before children:
 * operators, surveys, questions with their answers, then respondents with their responses. Every
 * row is labelled "demo" with a running line number, so a refused row is reported by its position.
 * All draws come from one generator in a fixed order, so the same today and response count give
 * the same rows, and adding or moving any rng call shifts every later value.
 */
#include "store/demo.h"

#include "store/schema.h"
#include "text/dates.h"

#include <array>
#include <vector>

namespace moxe::store {
namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in [lo, hi].
    int range(int lo, int hi) {
        // Modulo over the span hi - lo + 1, so range(1, 4) gives next() % 4 + 1.
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // An index drawn with the given weights.
    std::size_t pick(const std::vector<int>& weights) {
        // Subtracts each weight from a draw in [0, total). For {10, 4, 3, 2, 1, 1} the total is
        // 21; a draw of 12 passes the first weight (12 >= 10) and leaves 2, which is below 4, so
        // index 1 is chosen.
        int total = 0;
        for (int w : weights)
            total += w;
        int r = range(0, total - 1);
        for (std::size_t i = 0; i < weights.size(); ++i) {
            if (r < weights[i])
                return i;
            r -= weights[i];
        }
        return weights.size() - 1;
    }

private:
    std::uint64_t s_;
};

// A fixed seed, so every run plans the same surveys for the same day.
constexpr std::uint64_t kSeed = 250;

const std::array<const char*, 12> kThemes = {
    "분실폰 찾기 서비스 만족도 조사",    "습득폰 반환 절차 이용 경험 조사",
    "분실 신고 상담 품질 평가",          "임대폰 대여 서비스 이용 실태 조사",
    "분실폰 위치 찾기 기능 인지도 조사", "습득 신고 보상품 만족도 조사",
    "대리점 분실 접수 응대 평가",        "우체국 습득물 인계 서비스 조사",
    "분실 단말 보험 가입 의향 조사",     "분실 예방 안내 문자 효과 조사",
    "센터 방문 수령 편의성 조사",        "온라인 분실 신고 화면 사용성 조사",
};

struct QuestionTemplate {
    const char* text;
    std::vector<const char*> answers;
};

const std::vector<QuestionTemplate>& questionPool() {
    static const std::vector<QuestionTemplate> pool = {
        {"전반적인 서비스에 만족하십니까?", {"매우 만족", "만족", "보통", "불만족", "매우 불만족"}},
        {"상담원의 응대는 친절하였습니까?", {"매우 친절", "친절", "보통", "불친절"}},
        {"분실폰을 되찾기까지 걸린 기간은?",
         {"1일 이내", "2~3일", "4~7일", "1주 초과", "되찾지 못함"}},
        {"서비스를 어떻게 알게 되셨습니까?",
         {"대리점 안내", "인터넷 검색", "지인 소개", "문자 안내", "방송 광고", "기타"}},
        {"다시 이용할 의향이 있으십니까?", {"예", "아니오"}},
        {"주변에 추천할 의향이 있으십니까?", {"적극 추천", "추천", "보통", "비추천"}},
        {"분실 당시 화면 잠금을 설정하셨습니까?", {"예", "아니오", "모름"}},
        {"보상품 수령 방법으로 원하시는 것은?", {"택배", "센터 방문", "모바일 상품권"}},
        {"신고 절차는 이해하기 쉬웠습니까?", {"매우 쉬움", "쉬움", "어려움", "매우 어려움"}},
        {"대기 시간은 적절하였습니까?", {"적절함", "다소 길었음", "매우 길었음"}},
        {"휴대폰을 잃어버린 장소는 어디였습니까?",
         {"대중교통", "택시", "음식점·카페", "길거리", "직장·학교", "기타"}},
        {"임대폰 대여 서비스를 이용하셨습니까?", {"예", "아니오"}},
    };
    return pool;
}

// Respondents per age band 10-19 .. 90-99: more in the middle years, as the centre sees them.
const std::vector<int> kBandWeights = {8, 18, 20, 19, 16, 10, 6, 2, 1};
// Ages the statistics count only in the total.
const std::array<int, 6> kOutsideAges = {7, 8, 9, 100, 101, 104};

// Valid only for 0..99. Callers pass codes up to 17 and age bounds 10..90; for example 7 gives
// "07".
std::string twoDigits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// A code of the code list, or now and then the run of asterisks that means "all".
std::string code(Rng& rng, int count) {
    // One draw in five gives "**"; otherwise a code from 01 to count.
    if (rng.range(0, 4) == 0)
        return "**";
    return twoDigits(rng.range(1, count));
}

// One planned survey: its record, the pool questions it asks in order, and its share of the
// response total.
struct DemoSurvey {
    SurveyRecord record;
    std::vector<std::size_t> questions; // indices into the pool
    std::int64_t responses = 0;
};

std::vector<DemoSurvey> planSurveys(Rng& rng, std::chrono::sys_days today,
                                    std::int64_t totalResponses) {
    using std::chrono::days;
    std::vector<DemoSurvey> out(kDemoSurveys);
    std::vector<int> weights(kDemoSurveys);
    // Surveys registered so far on each day, indexed by days before today.
    int dayCount[400] = {};
    for (int i = 0; i < kDemoSurveys; ++i) {
        DemoSurvey& d = out[static_cast<std::size_t>(i)];
        SurveyRecord& s = d.record;
        // Six surveys start within the last 30 days, the rest spread over the year before.
        int offset = i < 6 ? i * 5 + rng.range(0, 3) : 30 + (i - 6) * 11 + rng.range(0, 6);
        std::chrono::sys_days start = today - days(offset);
        std::chrono::sys_days end = start + days(rng.range(14, 60));
        // The survey is registered on its start day or up to three days before it.
        int registered = offset + rng.range(0, 3);
        s.workDate = text::yyyymmdd(today - days(registered));
        // Serials of one day stay distinct by their last digit; some take three digits.
        s.workSeq = ++dayCount[registered] + 10 * rng.range(0, 29);
        int year = static_cast<int>(std::chrono::year_month_day(start).year());
        int round = rng.range(1, 4);
        s.topic = std::string(kThemes[static_cast<std::size_t>(i) % kThemes.size()]) + " (" +
                  std::to_string(year) + "년 " + std::to_string(round) + "차)";
        // Target 1 to 6, where 1 comes ten times in 21.
        s.target = static_cast<std::int64_t>(rng.pick({10, 4, 3, 2, 1, 1})) + 1;
        // One survey in six covers all ages. Otherwise the range starts at 10 to 50 and ends up to
        // four decades later, capped at 90; for example, from 4 plus 3 gives "40" to "70".
        if (rng.range(0, 5) == 0) {
            s.ageFrom = s.ageTo = "**";
        } else {
            int from = rng.range(1, 5);
            int to = std::min(9, from + rng.range(0, 4));
            s.ageFrom = twoDigits(from * 10);
            s.ageTo = twoDigits(to * 10);
        }
        s.region = code(rng, 17);
        s.carrier = code(rng, 5);
        s.lostPhone = code(rng, 5);
        // Half are Y. The next two draws give Y and "1" two times in three.
        s.handsetReleased = rng.range(0, 1) ? "Y" : "N";
        s.giftGiven = rng.range(0, 2) ? "Y" : "N";
        s.dateBasis = rng.range(0, 2) ? "1" : "2";
        s.startDate = text::yyyymmdd(start);
        s.endDate = text::yyyymmdd(end);
        // Still running when it ends today or later.
        s.progress = end >= today ? "Y" : "N";

        std::vector<std::size_t> all(questionPool().size());
        for (std::size_t q = 0; q < all.size(); ++q)
            all[q] = q;
        // A partial Fisher–Yates shuffle: the first n slots get n distinct pool questions, 3 to 8
        // of the 12, in the order drawn.
        int n = rng.range(3, 8);
        for (int q = 0; q < n; ++q) {
            std::size_t j =
                static_cast<std::size_t>(rng.range(q, static_cast<int>(all.size()) - 1));
            std::swap(all[static_cast<std::size_t>(q)], all[j]);
            d.questions.push_back(all[static_cast<std::size_t>(q)]);
        }
        // The newest survey is the big one, so that the default picker range shows it.
        weights[static_cast<std::size_t>(i)] = i == 0 ? 15 : rng.range(1, 10);
    }
    std::int64_t weightSum = 0;
    for (int w : weights)
        weightSum += w;
    std::int64_t given = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Integer division rounds each share down, so the shares sum to at most the total, and the
        // remainder goes to the newest survey. For example, 1000 responses with weights summing to
        // 60 give the weight-15 survey 250 before the remainder.
        out[i].responses = totalResponses * weights[i] / weightSum;
        given += out[i].responses;
    }
    out[0].responses += totalResponses - given;
    return out;
}

} // namespace

ImportCounts loadDemo(Connection& db, const DemoOptions& options) {
    // Refused before any read or write. A survey already present is also refused, so demo rows
    // never mix with existing ones.
    if (options.responses < 0)
        throw InputError("응답 수는 0 이상이어야 합니다");
    checkSchema(db);
    {
        Statement& st = db.cached("SELECT COUNT(*) FROM surveys");
        st.execute();
        if (st.next() && st.getInt(0) > 0)
            throw InputError("데이터베이스에 이미 설문이 있습니다; 예제 자료는 빈 데이터베이스에만 "
                             "넣습니다");
    }
    Rng rng(kSeed);
    std::vector<DemoSurvey> plan = planSurveys(rng, options.today, options.responses);

    ImportOptions io;
    io.progress = options.progress;
    Importer imp(db, io);
    std::int64_t line = 0;
    // Each added row is a "demo" line numbered 1, 2, ... in call order; the error below quotes
    // that number.
    auto at = [&line]() {
        return Where{"demo", ++line};
    };
    imp.addOperator(at(), "7059", "가나다", "DELM");
    imp.addOperator(at(), "7060", "라마바", "DELM");
    imp.addOperator(at(), "8101", "사아자", "SEOC");
    for (const DemoSurvey& d : plan)
        imp.addSurvey(at(), d.record);
    for (const DemoSurvey& d : plan) {
        const SurveyRecord& s = d.record;
        const auto& pool = questionPool();
        for (std::size_t q = 0; q < d.questions.size(); ++q) {
            const QuestionTemplate& t = pool[d.questions[q]];
            auto qno = static_cast<std::int64_t>(q + 1);
            // Questions are numbered 1..n within the survey, and their answers 1..k in pool order.
            imp.addQuestion(at(), s.workDate, s.workSeq, qno, t.text);
            for (std::size_t a = 0; a < t.answers.size(); ++a)
                imp.addAnswer(at(), s.workDate, s.workSeq, qno, static_cast<std::int64_t>(a + 1),
                              t.answers[a]);
        }
    }
    for (const DemoSurvey& d : plan) {
        const SurveyRecord& s = d.record;
        const auto& pool = questionPool();
        const auto nq = static_cast<std::int64_t>(d.questions.size());
        // Each question leans its own way, and the lean shifts a little with age (by decade,
        // 0 for the under-tens up to 10 for the over-hundreds).
        std::vector<std::array<std::vector<int>, 11>> lean(d.questions.size());
        for (std::size_t q = 0; q < d.questions.size(); ++q) {
            std::vector<int> base;
            for (std::size_t a = 0; a < pool[d.questions[q]].answers.size(); ++a)
                base.push_back(rng.range(1, 10));
            for (std::size_t decade = 0; decade < 11; ++decade) {
                lean[q][decade] = base;
                // For example, base {5, 2} at decade 3 adds (3+0)%3 = 0 and (3+1)%3 = 1, giving
                // {5, 3}.
                for (std::size_t a = 0; a < base.size(); ++a)
                    lean[q][decade][a] += static_cast<int>((decade + a) % 3);
            }
        }
        // The budget counts responses, not respondents. Each respondent answers up to nq
        // questions, so 10 responses over 4 questions give respondents answering 4, 4 and 2, and a
        // budget of 0 adds nobody.
        std::int64_t left = d.responses;
        char id[32];
        for (std::int64_t r = 1; left > 0; ++r) {
            // One respondent in a hundred gets an outside age. The rest draw a band from
            // kBandWeights and a year within it, for an age of 10 to 99.
            int age = rng.range(0, 99) == 0
                          ? kOutsideAges[static_cast<std::size_t>(rng.range(0, 5))]
                          : (static_cast<int>(rng.pick(kBandWeights)) + 1) * 10 + rng.range(0, 9);
            // Ids restart for each survey; r = 42 gives "R0000042".
            std::snprintf(id, sizeof id, "R%07lld", static_cast<long long>(r));
            imp.addRespondent(at(), s.workDate, s.workSeq, id, age);
            std::int64_t answered = std::min(nq, left);
            // Ages of 100 and more share the last decade row, and ages 7 to 9 use row 0.
            const auto decade = static_cast<std::size_t>(std::min(age / 10, 10));
            // Only the first `answered` questions get a response, in order.
            for (std::int64_t q = 0; q < answered; ++q)
                imp.addResponse(
                    at(), s.workDate, s.workSeq, id, q + 1,
                    static_cast<std::int64_t>(rng.pick(lean[static_cast<std::size_t>(q)][decade])) +
                        1);
            left -= answered;
        }
    }
    // On failure only the first issue is reported, with its demo line number.
    if (!imp.finish()) {
        const ImportIssue& i = imp.issues().front();
        throw InputError("예제 자료가 거부되었습니다 (" + std::to_string(i.line) +
                         "): " + i.reason);
    }
    return imp.counts();
}

} // namespace moxe::store
