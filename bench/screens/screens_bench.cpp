// The statistics inquiry and the survey search with 10,000 reply rows, as the operator's click
// runs them: the standard call sequence to moxe-screens-host on loopback, the reply's
// decoding, the filling of the grid in one batch and the one round of pending events.
// Target: no visible delay (well under a second) for 10,000 rows.
// Peer in the same run: the same call through the client library's C API, reading every
// field of every row as text, without any window (the floor of the call itself).
#include "app/app_texts.h"
#include "app/main_window.h"
#include "picker/picker_window.h"
#include "picker/topic_item.h"
#include "platform/dialogs.h"
#include "platform/root.h"
#include "support/child_process.h"
#include "support/temp_root.h"
#include "tmax/tmax.h"
#include "widgets/date_edit.h"
#include "widgets/error_report.h"

#include <QComboBox>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 10000;
namespace fs = std::filesystem;

// Boxes are counted, never shown: a box in a measurement is a failure.
struct CountingDialogs : moxe::platform::DialogService {
    int boxes = 0;
    void messageBox(std::string_view, std::string_view, moxe::platform::MsgIcon) override {
        ++boxes;
    }
};

// A temporary root served by moxe-screens-host with 10,000-row replies of both services.
class Host {
public:
    Host() {
        std::string tmpl = (fs::temp_directory_path() / "moxe-bench.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        root_ = tmpl;
        fs::copy(MOXE_INSTALL_TREE, root_, fs::copy_options::recursive);
        for (const char* dir : {"bin", "var/script", "Temp", "drive_c/WINDOWS/system32"})
            fs::create_directories(root_ / dir);
        moxe::platform::setSystemRoot(root_);
        setenv("MOXE_ROOT", root_.c_str(), 1);
        fs::current_path(root_ / "bin");
        moxe::test::writeFile(root_ / "var/script/MOXET250Q.txt",
                              "INT100 " + std::to_string(kRows) + "\nINF014 SELECT 1\nREPEAT " +
                                  std::to_string(kRows) +
                                  "\nINT101 {i}\nSTR102 만족도 문항 {i} - 매우 만족\nINT103 {i}\n"
                                  "INT104 1234567\nINT105 {i}\nINT106 {i}\nINT107 {i}\n"
                                  "INT108 {i}\nINT109 {i}\nINT110 {i}\nINT111 {i}\nINT112 {i}\n");
        moxe::test::writeFile(root_ / "var/script/MOXET100P.txt",
                              "INT100 " + std::to_string(kRows) + "\nREPEAT " +
                                  std::to_string(kRows) +
                                  "\nSTR101 20080101\nINT102 {i}\nSTR103 1\nSTR104 현재일자기준\n"
                                  "STR105 20080101\nSTR106 20081231\nSTR107 진행중\n"
                                  "STR108 분실폰 찾기 서비스 만족도 조사 {i}\n");
        host_ = std::make_unique<moxe::test::ChildProcess>(
            MOXE_SCREENS_HOST_EXE, std::vector<std::string>{"--port", "0", "--write-env", "--log",
                                                            (root_ / "var/monitor.log").string()});
        if (!host_->waitFor("listening on", std::chrono::seconds(20)))
            std::abort();
    }
    ~Host() {
        host_->stop(SIGTERM);
        fs::current_path(root_.parent_path());
        fs::remove_all(root_);
    }

private:
    fs::path root_;
    std::unique_ptr<moxe::test::ChildProcess> host_;
};

Host& host() {
    static Host h;
    return h;
}

void BM_MainWindowInquiry(benchmark::State& state) {
    host();
    CountingDialogs dialogs;
    moxe::platform::setDialogs(&dialogs);
    moxe::app::Tfm_MOXET250Q window;
    window.show();
    moxe::picker::setTopicItem(*window.cmb_topic, std::string(100, 'x') + "20080101  5  ");
    window.cmb_topic->setCurrentIndex(0);
    for (auto _ : state)
        window.btn_InquiryClick();
    if (dialogs.boxes != 0 || window.grd_display->RowCount() != kRows + 1)
        state.SkipWithError("the inquiry did not fill the grid");
    moxe::platform::setDialogs(nullptr);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MainWindowInquiry)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PickerSearch(benchmark::State& state) {
    host();
    CountingDialogs dialogs;
    moxe::platform::setDialogs(&dialogs);
    QWidget mainWindow;
    QComboBox topicBox(&mainWindow);
    moxe::picker::Tfm_MOXET250Q_CHILD picker(topicBox, mainWindow);
    picker.show();
    for (auto _ : state)
        picker.btn_InquiryClick();
    if (dialogs.boxes != 0 || picker.grd_display->RowCount() != kRows + 1)
        state.SkipWithError("the search did not fill the grid");
    moxe::platform::setDialogs(nullptr);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PickerSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the same MOXET250Q call through the C API, every field of every row read.
void BM_PeerBareCall(benchmark::State& state) {
    host();
    if (tmaxreadenv("C:\\WINDOWS\\system32\\tmax.env", "DELM_MOXEPRJ") < 0) {
        state.SkipWithError("tmaxreadenv failed");
        return;
    }
    const char* fields[] = {"INT101", "STR102", "INT103", "INT104", "INT105", "INT106",
                            "INT107", "INT108", "INT109", "INT110", "INT111", "INT112"};
    for (auto _ : state) {
        char* buf = tpalloc("FIELD", nullptr, 1024);
        auto put = [&](const char* name, const std::string& value) {
            (void)fbput(reinterpret_cast<FBUF*>(buf), Fldid(name), value.c_str(), 0);
        };
        put("INF002", "7059");
        put("INF002", "\xB0\xA1\xB3\xAA\xB4\xD9");
        put("INF002", "DELM");
        put("INF003", "MOXET250Q");
        put("INF001", "S01");
        put("STR001", "20080101");
        const std::int32_t seq = 5;
        // A refused put shows as the call's failure below.
        (void)fbput(reinterpret_cast<FBUF*>(buf), Fldid("INT002"),
                    reinterpret_cast<const char*>(&seq), 0);
        long len = 0;
        if (tpcall("MOXET250Q", buf, 0, &buf, &len, 0) < 0) {
            state.SkipWithError("tpcall failed");
            tpfree(buf);
            break;
        }
        std::string text;
        for (int i = 0; i < kRows; ++i)
            for (const char* f : fields)
                text = fbgetvals(reinterpret_cast<FBUF*>(buf), Fldid(f), i);
        benchmark::DoNotOptimize(text);
        tpfree(buf);
        tpend();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PeerBareCall)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    moxe::widgets::Application app(argc, argv);
    moxe::platform::setApplicationTitle(moxe::app::texts().applicationTitle);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
