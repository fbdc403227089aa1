/*
 * Builds the end-to-end data set. writeImport writes six CSV files describing two surveys:
 * operators, surveys, questions, answers, respondents and responses. expectedGrid holds what the
 * window should show for the first survey. ServedData imports the files into a fresh installation,
 * makes the certificates and starts a TLS monitor, in that order because the monitor's arguments
 * name the certificate files.
 */
#include "e2e_data.h"

#include <sstream>

namespace moxe::test {

namespace fs = std::filesystem;

// Computed from the local date when the program starts; they fill the start and end columns, which
// puts the first survey in progress and the second finished.
const std::string kRecentStart = localDate(-5), kRecentEnd = localDate(25);
const std::string kOldStart = localDate(-60), kOldEnd = localDate(-40);

// 1,234 respondents in their twenties, and one each aged 9, 15, 99 and 100: ages outside
// 10-99 count only in the total column.
void writeImport(const fs::path& dir) {
    writeFile(dir / "operators.csv", "user_id,name,org_code\n7059,가나다,DELM\n");
    // Doubled quotes are CSV escapes inside a quoted field, which may also hold a comma; the topic
    // reads back with its quotes and comma.
    writeFile(dir / "surveys.csv",
              "work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,"
              "handset_released,gift_given,date_basis,start_date,end_date,progress\n"
              "20240105,1,\"분실폰 찾기, \"\"빠른\"\" 만족도 조사\",2,20,50,01,02,01,Y,N,2," +
                  kRecentStart + "," + kRecentEnd + ",Y\n" +
                  "20231101,7,습득폰 반환 절차 조사,6,**,**,**,**,**,N,Y,1," + kOldStart + "," +
                  kOldEnd + ",N\n");
    writeFile(dir / "questions.csv",
              "work_date,work_seq,question_no,question_text\n"
              "20240105,1,1,서비스에 만족하십니까?\n"
              "20240105,1,2,\"반환 절차는 \"\"쉬웠\"\"습니까, 어려웠습니까?\"\n"
              "20231101,7,1,다시 이용하시겠습니까?\n");
    writeFile(dir / "answers.csv", "work_date,work_seq,question_no,answer_no,answer_text\n"
                                   "20240105,1,1,1,만족\n20240105,1,1,2,불만족\n"
                                   "20240105,1,2,1,쉬웠다\n20240105,1,2,2,어려웠다\n"
                                   "20231101,7,1,1,예\n20231101,7,1,2,아니오\n");
    std::ostringstream respondents, responses;
    respondents << "work_date,work_seq,respondent_id,age\n";
    responses << "work_date,work_seq,respondent_id,question_no,answer_no\n";
    // 1,234 respondents aged 25 all give answer 1 to question 1, which fills the twenties cell
    // with 1,234.
    for (int i = 1; i <= 1234; ++i) {
        respondents << "20240105,1,T" << i << ",25\n";
        responses << "20240105,1,T" << i << ",1,1\n";
    }
    // The edge ages: 9 and 100 fall outside every band and count only in the total column, 15
    // falls in the teens and 99 in the nineties.
    respondents << "20240105,1,A9,9\n20240105,1,A15,15\n20240105,1,A99,99\n"
                   "20240105,1,A100,100\n";
    responses << "20240105,1,A9,1,1\n20240105,1,A100,1,1\n"
                 "20240105,1,A15,1,2\n20240105,1,A99,1,2\n"
                 "20240105,1,A15,2,1\n20240105,1,A99,2,1\n";
    writeFile(dir / "respondents.csv", respondents.str());
    writeFile(dir / "responses.csv", responses.str());
}

// What the window's grid shows for survey 20240105/1 (UTF-8).
const Grid& expectedGrid() {
    // Question 1's first answer totals 1,234 + A9 + A100 = 1,236. The total row counts each
    // respondent once, 1,234 + 4 = 1,238, whatever they answered.
    static const Grid g = {
        {"", "10대", "20대", "30대", "40대", "50대", "60대", "70대", "80대", "90대", "합계"},
        {"1.서비스에 만족하십니까? - 만족", "0", "1,234", "0", "0", "0", "0", "0", "0", "0",
         "1,236"},
        {"1.서비스에 만족하십니까? - 불만족", "1", "0", "0", "0", "0", "0", "0", "0", "1", "2"},
        {"2.반환 절차는 \"쉬웠\"습니까, 어려웠습니까? - 쉬웠다", "1", "0", "0", "0", "0", "0", "0",
         "0", "1", "2"},
        {"2.반환 절차는 \"쉬웠\"습니까, 어려웠습니까? - 어려웠다", "0", "0", "0", "0", "0", "0",
         "0", "0", "0", "0"},
        {"합계", "1", "1,234", "0", "0", "0", "0", "0", "0", "1", "1,238"},
    };
    return g;
}

// init creates the database before import fills it, and makePki must come before the monitor,
// which is started with TLS.
ServedData::ServedData() {
    TempDir import;
    writeImport(import.path());
    root.admin({"init"});
    root.admin({"import", import.path().string()});
    root.makePki();
    monitor = std::make_unique<Monitor>(root, true);
}

} // namespace moxe::test
