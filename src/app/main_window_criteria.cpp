// The criteria panel of the main window: the way to the topic picker, and the stored criteria
// of the topic it hands back.
#include "app/main_window.h"

#include "app/topic_key.h"
#include "picker/topic_item.h"
#include "shared/code_table.h"
#include "shared/formatting.h"
#include "txclient/standard_call.h"
#include "widgets/date_edit.h"
#include "widgets/qt_text.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>

namespace moxe::app {
namespace {

// Selects item `index` of `box` without a change notification; an index outside the items
// leaves the box without selection.
void selectIndex(QComboBox& box, long long index) {
    const QSignalBlocker block(&box);
    box.setCurrentIndex(index >= 0 && index < box.count() ? static_cast<int>(index) : -1);
}

// Selects the item showing the code list's name for `code`; none when the code is not in the
// list or no item shows its name.
void selectCode(QComboBox& box, const shared::TZ0xxArray& codes, const std::string& code) {
    const std::string name = shared::FindCodeName(code, codes, box.count());
    selectIndex(box, name.empty() ? -1
                                  : box.findText(widgets::toQ(name),
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// The topic box is a drop-down list: a text assigned to it selects the first item that begins
// with it. The reply's topic is the one the item begins with, so the item stays selected; for
// any other text the selection stays as it is, since the inquiry needs the item's key.
void assignTopicText(QComboBox& box, const std::string& topic) {
    for (int i = 0; i < box.count(); ++i) {
        if (picker::topicItemBytes(box, i).starts_with(topic)) {
            selectIndex(box, i);
            return;
        }
    }
}

} // namespace

void Tfm_MOXET250Q::btn_Search_TopicClick() {
    if (!topicPicker_ && pickerFactory_)
        topicPicker_ = pickerFactory_();
    hide();
    if (topicPicker_)
        topicPicker_->show();
}

void Tfm_MOXET250Q::FormShow() {
    if (cmb_topic->count() == 0)
        return;
    selectIndex(*cmb_topic, 0);
    LoadTopicDetail();
}

void Tfm_MOXET250Q::LoadTopicDetail() {
    const std::string item = picker::topicItemBytes(*cmb_topic, cmb_topic->currentIndex());
    TopicKey key;
    txclient::ServiceAction load;
    load.service = "MOXET110P";
    load.function = "S02";
    load.gather = [&] {
        key = readTopicItem(item);
    };
    load.putBody = [&](txclient::TTMAX& tmax) {
        return tmax.PutString("STR001", key.workDate) >= 0 &&
               tmax.PutInteger("INT002", key.workSeq) >= 0;
    };
    load.onSuccess = [this](txclient::TTMAX& tmax) {
        auto reply = [&tmax](const char* field) {
            return tmax.GetString(field, 0);
        };
        assignTopicText(*cmb_topic, reply("STR103"));
        selectIndex(*cmb_gbn_target, StrToInt(reply("STR104")) - 1LL);
        selectCode(*cmb_gen_st, codes_gen_st, reply("STR105"));
        selectCode(*cmb_gen_ed, codes_gen_ed, reply("STR106"));
        selectCode(*cmb_gbn_loc, codes_gbn_loc, reply("STR107"));
        selectCode(*cmb_gbn_saup, codes_gbn_saup, reply("STR108"));
        selectCode(*cmb_gbn_lstPh, codes_gbn_lstPh, reply("STR109"));
        (reply("STR110") == "Y" ? rb1 : rb2)->setChecked(true);
        (reply("STR111") == "Y" ? rb3 : rb4)->setChecked(true);
        selectIndex(*cmb_dt_gbn, StrToInt(reply("STR112")) - 1LL);
        dte_dt_st->setDateText(shared::DashByLength(reply("STR113")));
        dte_dt_ed->setDateText(shared::DashByLength(reply("STR114")));
    };
    txclient::runStandardCall(TMAX, load);
}

} // namespace moxe::app
