/*
 * Builds the picker's fixed texts once, turning each Korean literal into CP949 bytes through
 * cp949, and hands out one shared instance. A progress item carries both its label and the state
 * code the search sends, at a fixed byte position.
 */
#include "picker/picker_texts.h"

#include "text/cp949.h"

namespace moxe::picker {
namespace {

// A progress-state item: the label padded with blanks to byte 40, the code in byte 41.
std::string progressItem(const std::string& label, char code) {
    // Padding counts bytes of the encoded label, not characters. A 4-byte label gets 36 blanks and
    // the code lands at index 40, 41 bytes in all. A label over 40 bytes is not cut, so its code
    // lands later.
    std::string item = label;
    if (item.size() < 40)
        item.append(40 - item.size(), ' ');
    item += code;
    return item;
}

PickerTexts make() {
    using text::cp949;
    PickerTexts t;
    t.caption = cp949("조회관리(MOXET250Q_CHILD)");
    t.btnAdd = cp949("등록");
    t.btnUpdate = cp949("수정");
    t.btnDelete = cp949("삭제");
    t.btnInquiry = cp949("조회");
    t.btnLink = cp949("연결");
    t.btnPrint = cp949("출력");
    t.btnExcel = cp949("엑셀");
    t.btnClose = cp949("닫기");
    t.programName = cp949("상담원 설문 내용 조회");
    t.dateLabel = cp949("일   자");
    // The single ASCII tilde needs no conversion.
    t.tilde = std::string(1, '~');
    t.progressLabel = cp949("진 행 상 태");
    t.dateKinds = {cp949("설문시작일"), cp949("설문종료일")};
    t.progressItems = {progressItem(cp949("전체"), '*'), progressItem(cp949("진행중"), 'Y'),
                       progressItem(cp949("설문완료"), 'N')};
    t.gridHeader = {"SEQ",
                    cp949("작업일자"),
                    cp949("작업일련번호"),
                    cp949("일자기준코드"),
                    cp949("일자기준코드명"),
                    cp949("시작일자"),
                    cp949("종료일자"),
                    cp949("진행상태"),
                    cp949("설문주제")};
    t.message = cp949("메세지");
    t.foundSuffix = cp949("건이 조회 되었습니다.");
    return t;
}

} // namespace

const PickerTexts& texts() {
    // Built on the first call, with initialisation the language makes thread-safe; every later
    // call returns this same object.
    static const PickerTexts t = make();
    return t;
}

} // namespace moxe::picker
