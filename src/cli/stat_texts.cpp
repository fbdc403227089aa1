/*
 * Builds every fixed text of the program once. make() fills a StatTexts by converting each Korean
 * literal with text::cp949. texts() keeps the result in a function-local static, so all callers
 * share one instance built on first use.
 */
#include "cli/stat_texts.h"

#include "text/cp949.h"

namespace moxe::stat {
namespace {

StatTexts make() {
    using text::cp949;
    StatTexts t;
    t.exportTitle = cp949("설문결과 통계 조회 (연령)(MOXET250Q)");

    // ASCII labels such as "SEQ", "YES" and "No" are stored as they are, since ASCII bytes read
    // the same in CP949.
    t.seq = "SEQ";
    t.workDate = cp949("작업일자");
    t.workSeq = cp949("일련번호");
    t.dateBasis = cp949("일자기준");
    t.startDate = cp949("시작일자");
    t.endDate = cp949("종료일자");
    t.progress = cp949("진행상태");
    t.topic = cp949("설문주제");
    t.byStart = cp949("설문시작일");
    t.byEnd = cp949("설문종료일");
    t.all = cp949("전체");
    t.inProgress = cp949("진행중");
    t.finished = cp949("설문완료");
    t.surveysFound = cp949("건이 조회 되었습니다.");

    t.target = cp949("대상자구분");
    t.ageBand = cp949("연령대구분");
    t.region = cp949("지역구분");
    t.carrier = cp949("사업자구분");
    t.lostPhone = cp949("분실폰구분");
    t.released = cp949("핸드폰 출고여부");
    t.gift = cp949("사은품전달여부");
    t.period = cp949("설문기간");
    t.yes = "YES";
    t.no = "No";
    t.unknownCode = cp949("목록에 없는 코드");
    // Two entries whose order matters: users index them as 0 and 1.
    t.dateBasisNames = {cp949("현재일자기준"), cp949("입고일자기준")};

    t.inquiryDone = cp949("조회 되었습니다.");
    t.serviceError = cp949("서비스호출 오류");
    t.requestRefused = cp949("요청을 만들 수 없습니다: 값이 요청 버퍼에 들어가지 않습니다.");
    t.unreachableHint = cp949("moxe-monitor가 실행 중인지, 설치 폴더의 "
                              "drive_c/WINDOWS/system32/tmax.env가 그 주소를 가리키는지 "
                              "확인하십시오 (moxe-monitor --write-env).");
    t.codeTableWarning = cp949("코드표를 읽지 못해 코드만 보여 줍니다");
    t.sylkWritten = cp949("엑셀(SYLK) 파일을 저장했습니다");
    t.xlsxWritten = cp949("XLSX 파일을 저장했습니다");
    t.noQuery = cp949("서비스가 쿼리 문장을 보내지 않았습니다.");
    t.notDate = cp949("은(는) 날짜가 아닙니다: YYYYMMDD 여덟 자리로 적으십시오 (예: 20240105)");
    t.outputFailed = cp949("출력을 쓰지 못했습니다.");
    t.emptyFileName = cp949("파일 이름이 비어 있습니다");
    return t;
}

} // namespace

// A function-local static is initialised once, even with concurrent first calls, so make() runs a
// single time.
const StatTexts& texts() {
    static const StatTexts t = make();
    return t;
}

} // namespace moxe::stat
