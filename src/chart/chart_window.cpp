/*
 * Shows one question of the last inquiry as a bar chart in a separate window, with a question box,
 * a grouped/stacked choice, a counts/shares choice and PNG export. setStatistics stores the
 * counts, their column shares and the questions derived from them, refills the question box and
 * redraws; any change of the three boxes redraws again from that stored state. redraw rebuilds the
 * series and both axes each time, and savePng captures the view as drawn.
 */
#include "chart/chart_window.h"

#include "platform/io_error.h"
#include "text/cp949.h"
#include "widgets/error_report.h"
#include "widgets/qt_text.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cerrno>

namespace moxe::chart {

namespace {

struct Texts {
    QString caption = QStringLiteral("차트");
    QString question = QStringLiteral("문항");
    QString bars = QStringLiteral("막대");
    QString grouped = QStringLiteral("묶은 막대");
    QString stacked = QStringLiteral("100% 누적 막대");
    QString values = QStringLiteral("값");
    QString counts = QStringLiteral("건수");
    QString shares = QStringLiteral("비율 (문항 안, %)");
    QString savePng = QStringLiteral("PNG로 저장");
    QString close = QStringLiteral("닫기");
    QString pngFilter = QStringLiteral("PNG 그림 (*.png)");
    QString pngName = QStringLiteral("MOXET250Q_차트.png");
};

const Texts& texts() {
    static const Texts t;
    return t;
}

} // namespace

ChartWindow::ChartWindow(QWidget* parent) : QMainWindow(parent) {
    createControls();
}

ChartWindow::~ChartWindow() = default;

void ChartWindow::createControls() {
    const Texts& t = texts();
    setObjectName(QStringLiteral("fm_Chart"));
    setWindowTitle(t.caption);
    // Closing the main window ends the application even while a chart is open, since this window
    // is left out of Qt's last-window quit rule.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 560);

    auto* client = new QWidget(this);
    setCentralWidget(client);
    auto* bar = new QHBoxLayout;
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    cmb_question = named(new QComboBox(client), "cmb_question");
    // The question box takes the stretch in the bar and keeps room for 30 characters, as question
    // texts can be long.
    cmb_question->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmb_question->setMinimumContentsLength(30);
    cmb_bars = named(new QComboBox(client), "cmb_bars");
    cmb_bars->addItems({t.grouped, t.stacked});
    cmb_values = named(new QComboBox(client), "cmb_values");
    cmb_values->addItems({t.counts, t.shares});
    btn_SavePng = named(new QPushButton(t.savePng, client), "btn_SavePng");
    btn_Close = named(new QPushButton(t.close, client), "btn_Close");
    bar->addWidget(new QLabel(t.question, client));
    bar->addWidget(cmb_question, 1);
    bar->addWidget(new QLabel(t.bars, client));
    bar->addWidget(cmb_bars);
    bar->addWidget(new QLabel(t.values, client));
    bar->addWidget(cmb_values);
    bar->addWidget(btn_SavePng);
    bar->addWidget(btn_Close);

    chart_view = named(new QChartView(new QChart, client), "chart_view");
    chart_view->setRenderHint(QPainter::Antialiasing);
    // Without animation the bars are final as soon as redraw returns, so a grab for the PNG shows
    // them in full.
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(16);
    chart()->setTitleFont(title);

    auto* column = new QVBoxLayout(client);
    column->addLayout(bar);
    column->addWidget(chart_view, 1);

    using widgets::guarded;
    // One guarded redraw serves all three boxes; a change in any of them rebuilds the chart from
    // the stored statistics.
    auto redrawGuarded = guarded([this] { redraw(); });
    connect(cmb_question, &QComboBox::currentIndexChanged, this, redrawGuarded);
    connect(cmb_bars, &QComboBox::currentIndexChanged, this, redrawGuarded);
    connect(cmb_values, &QComboBox::currentIndexChanged, this, redrawGuarded);
    connect(btn_SavePng, &QPushButton::clicked, this, guarded([this] { askAndSavePng(); }));
    connect(btn_Close, &QPushButton::clicked, this, &QWidget::close);
}

QChart* ChartWindow::chart() const {
    return chart_view->chart();
}

ChartBars ChartWindow::bars() const {
    // Index 1 is the second entry, stacked; any other index, -1 on an empty box included, means
    // grouped. values() reads its box the same way.
    return cmb_bars->currentIndex() == 1 ? ChartBars::stacked : ChartBars::grouped;
}

ChartValues ChartWindow::values() const {
    return cmb_values->currentIndex() == 1 ? ChartValues::shares : ChartValues::counts;
}

void ChartWindow::setStatistics(std::string_view topic,
                                const std::vector<shared::StatisticsRow>& rows) {
    // Shares and questions are derived from counts before counts moves into counts_, so all three
    // describe the same rows.
    std::vector<shared::StatisticsCounts> counts = shared::StatisticsCountsOf(rows);
    shares_ = shared::ColumnShares(counts);
    questions_ = shared::StatisticsQuestionsOf(counts);
    counts_ = std::move(counts);
    topic_ = std::string(topic);
    {
        // Blocking the box's signals keeps clear and each addItem from triggering a redraw; a
        // single redraw follows once the box is full.
        const QSignalBlocker block(cmb_question);
        cmb_question->clear();
        for (const shared::StatisticsQuestion& q : questions_)
            cmb_question->addItem(
                widgets::toQ(q.number.empty() ? q.text : q.number + ". " + q.text));
        // With no questions the index is -1, and redraw then only clears the chart and sets the
        // title.
        cmb_question->setCurrentIndex(questions_.empty() ? -1 : 0);
    }
    redraw();
}

void ChartWindow::redraw() {
    QChart* c = chart();
    // removeAllSeries disposes of the old series, but removed axes stay alive, hence the explicit
    // delete of each.
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes())
        c->removeAxis(axis), delete axis;
    c->setTitle(widgets::toQ(topic_));

    const int q = cmb_question->currentIndex();
    if (q < 0 || static_cast<std::size_t>(q) >= questions_.size())
        return;
    const ChartBars layout = bars();
    QAbstractBarSeries* series = seriesOf(
        barsOf(questions_[static_cast<std::size_t>(q)], counts_, shares_, values()), layout);
    c->addSeries(series);

    // The question under the bars, so that a saved picture says what it shows.
    auto* bands = new QBarCategoryAxis;
    bands->append(bandNames());
    bands->setTitleText(cmb_question->currentText());
    c->addAxis(bands, Qt::AlignBottom);
    series->attachAxis(bands);

    auto* amount = new QValueAxis;
    // Stacked bars are always percentages of the band, and shares are percentages already, so both
    // use a fixed 0-100 scale.
    if (layout == ChartBars::stacked || values() == ChartValues::shares) {
        amount->setRange(0, 100);
        amount->setLabelFormat(QStringLiteral("%.0f%%"));
    } else {
        // Counts use their largest bar, at least 1 so that an all-zero question still has a range;
        // for bars of 3, 12 and 7 the range starts as 0-12, and applyNiceNumbers then rounds it to
        // tidy tick steps.
        qreal top = 1;
        for (const QBarSet* set : series->barSets())
            for (int i = 0; i < set->count(); ++i)
                top = std::max(top, set->at(i));
        amount->setRange(0, top);
        amount->applyNiceNumbers();
        amount->setLabelFormat(QStringLiteral("%.0f"));
    }
    c->addAxis(amount, Qt::AlignLeft);
    series->attachAxis(amount);
}

void ChartWindow::savePng(const std::filesystem::path& file) const {
    const QImage picture = chart_view->grab().toImage();
    QSaveFile out(QString::fromStdString(file.string()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any earlier picture intact; failures raise an I/O error with errno, or with EIO
    // when errno holds none.
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit())
        platform::throwIoError(errno != 0 ? errno : EIO, file);
}

void ChartWindow::askAndSavePng() {
    const Texts& t = texts();
    // Proposes the fixed chart file name in the user's pictures folder; cancelling returns an
    // empty name and nothing is saved.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString name =
        QFileDialog::getSaveFileName(this, t.savePng, folder + "/" + t.pngName, t.pngFilter);
    if (!name.isEmpty())
        savePng(name.toStdString());
}

} // namespace moxe::chart
