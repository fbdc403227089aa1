/*
 * Builds the program's fixed texts once and returns that one instance on every later call. make
 * converts each Korean literal to CP949 bytes through text::cp949 and stores the plain ASCII texts
 * unchanged.
 */
#include "app/app_texts.h"

#include "text/cp949.h"

namespace moxe::app {
namespace {

AppTexts make() {
    using text::cp949;
    AppTexts t;
    t.applicationTitle = cp949("설문결과 통계 조회 (연령)(MOXET250Q)");
    t.caption = cp949("조회관리(MOXET250Q)");
    t.btnAdd = cp949("등록");
    t.btnUpdate = cp949("수정");
    t.btnDelete = cp949("삭제");
    t.btnInquiry = cp949("조회");
    t.btnQuery = cp949("쿼리");
    t.btnExcel = cp949("엑셀");
    t.btnClose = cp949("닫기");
    t.programName = cp949("설 문 결 과 통 계 조 회 (연 령)");
    t.topicCaption = cp949("설 문 주 제");
    t.targetCaption = cp949("대 상 자 구 분");
    t.ageBandCaption = cp949("연 령 대 구 분");
    t.regionCaption = cp949("지 역 구 분");
    t.carrierCaption = cp949("사 업 자 구 분");
    t.lostPhoneCaption = cp949("분 실 폰 구 분");
    t.releasedCaption = cp949("핸드폰 출고여부");
    t.giftCaption = cp949("사은품전달여부");
    t.dateBasisCaption = cp949("일 자 기 준");
    t.periodCaption = cp949("설 문 기 간");
    t.tilde = "~";
    t.yes = "YES";
    t.no = "No";
    t.byCurrentDate = cp949("현재일자기준");
    t.byReceiptDate = cp949("입고일자기준");
    t.all = cp949("전체");
    t.message = cp949("메세지");
    t.chooseTopicFirst = cp949("설문항목을 선택 후 조회 가능합니다.");
    t.serviceCallError = cp949("서비스호출 오류");
    t.inquiryDone = cp949("조회 되었습니다.");
    t.exportStem = "MOXET250Q";
    t.queryFile = "..\\Temp\\MOXET240Q_QRY.txt";
    // Reads t.queryFile, so queryFile must be assigned before this line. The command is the
    // viewer's path, one space, then the relative query file path, with no quotes around either
    // path.
    t.viewerCommand = "C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe " + t.queryFile;
    t.menuCounts = cp949("건수");
    t.menuRowShares = cp949("행 비율 (답변의 연령대별 비중)");
    t.menuColumnShares = cp949("열 비율 (연령대 안 답변의 비중)");
    t.menuChart = cp949("차트...");
    t.menuSaveXlsx = cp949("XLSX로 저장...");
    t.xlsxFilter = cp949("엑셀 통합 문서 (*.xlsx)");
    t.criteriaNames = {cp949("설문주제"),       cp949("작업일자"),   cp949("일련번호"),
                       cp949("대상자구분"),     cp949("연령대구분"), cp949("지역구분"),
                       cp949("사업자구분"),     cp949("분실폰구분"), cp949("핸드폰 출고여부"),
                       cp949("사은품전달여부"), cp949("일자기준"),   cp949("설문기간")};
    return t;
}

} // namespace

const AppTexts& texts() {
    // A function-local static, so make runs only on the first call, and C++ makes that first
    // initialisation thread-safe. Every caller then gets the same object, so references returned
    // here stay valid until the program ends.
    static const AppTexts t = make();
    return t;
}

} // namespace moxe::app
