// SPDX-License-Identifier: GPL-3.0-or-later
// A SAS disk beside an ATA disk in the window: its row chosen with the mouse shows its own
// identity, temperature, verdict and counters on both pages, none of the ATA disk's; a SAS disk
// that predicts its own failure or has grown defects never looks healthy. On a light and a dark
// palette and at a larger font, with screenshots.

#include "palettes.h"
#include "readable_texts.h"
#include "support/scsi_disk_builder.h"
#include "ui/row_colours.h"
#include "window_rig.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

constexpr int kAta = 0;
constexpr int kSas = 1;
const std::string kSasModel = "HGST HUH721010AL4200";

// What the SAS disk's informational exceptions and grown defect list say.
struct SasState {
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::uint16_t grownDefects = 0;
};

// A 10 TB SAS disk at 38 °C, 81067 hours (over nine years) powered on, with the pages such
// disks keep.
RecordedDrive SasDisk(const SasState& state)
{
    return ScsiDiskBuilder()
        .identity("HGST", "HUH721010AL4200", "A21D")
        .serial("7PG3ABCD")
        .blocks(2441609216, 4096)
        .page(LogPageBuilder(0x2F).parameter(0x0000, {state.asc, state.ascq, 38, 60}).bytes())
        .page(LogPageBuilder(0x0D).parameter(0x0000, {0, 38}).parameter(0x0001, {0, 60}).bytes())
        .page(LogPageBuilder(0x0E)
                  .counter(0x0003, 50000)
                  .counter(0x0004, 276)
                  .counter(0x0005, 600000)
                  .counter(0x0006, 2224)
                  .bytes())
        .page(LogPageBuilder(0x02)
                  .counter(0x0003, 22)
                  .counter(0x0005, 183'549'238'000'000, 8)
                  .counter(0x0006, 0)
                  .bytes())
        .page(LogPageBuilder(0x03)
                  .counter(0x0003, 13)
                  .counter(0x0005, 280'210'005'000'000, 8)
                  .counter(0x0006, 0)
                  .bytes())
        .page(LogPageBuilder(0x06).counter(0x0000, 0).bytes())
        .page(LogPageBuilder(0x15)
                  .parameter(0x0000, {0x00, 0x4A, 0x38, 0x1D, 0x00, 0x01, 0x00, 0x2A, 0x40, 0x00,
                                      0x00, 0x07}) // 4864029 minutes
                  .bytes())
        .grownDefects(state.grownDefects)
        .drive("sdq");
}

void PutSasDisk(WindowRig& rig, const SasState& state)
{
    rig.monitor.setDrive(kAta, {"ST2000DM001-1CH164", 41, {{1}, {5}}, "Z1E0ABCD", "sda"});
    rig.monitor.models.models[kSas] = kSasModel;
    rig.monitor.sizes.sizes[kSas] = 10'000'831'348'736;
    rig.monitor.drives->setDrive(kSas, SasDisk(state));
}

QStringList Column(const QTreeWidget& table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.topLevelItemCount(); ++row) {
        texts << table.topLevelItem(row)->text(column);
    }
    return texts;
}

// The lines of the information page whose text does not fit their label.
QStringList CutLines(const DriveInfoPage& page)
{
    QStringList cut;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->wordWrap() &&
            label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width()) {
            cut << label->text();
        }
    }
    return cut;
}

// The cells of a table whose text the view elides (wider than their column less the margins
// a cell keeps on both sides of its text), and the headers of columns that reach past the
// table's right edge.
QStringList CutCells(const QTreeWidget& table)
{
    const int margin =
        table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    QStringList cut;
    // What is seen of the table: a window held to its screen clips what does not fit.
    const int seen = table.viewport()->visibleRegion().boundingRect().right() + 1;
    for (int column = 0; column < table.columnCount(); ++column) {
        if (!table.isColumnHidden(column) &&
            table.header()->sectionViewportPosition(column) + table.columnWidth(column) > seen) {
            cut << table.headerItem()->text(column);
        }
    }
    for (int row = 0; row < table.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = table.topLevelItem(row);
        for (int column = 0; column < table.columnCount(); ++column) {
            const int needed =
                QFontMetrics(item->font(column)).horizontalAdvance(item->text(column)) + 2 * margin;
            if (!table.isColumnHidden(column) && needed > table.columnWidth(column)) {
                cut << item->text(column);
            }
        }
    }
    return cut;
}

void Shoot(TMainForm& form, const QString& name)
{
    const QStringList unreadable = UnreadableTexts(form);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
    QDir().mkpath(TOVALIN_SCREENSHOTS);
    QVERIFY(form.grab().save(QString(TOVALIN_SCREENSHOTS) + "/" + name + ".png"));
}

// The look a case is shown in: a palette, and the application's font as it is or larger.
class Look {
public:
    explicit Look(const QPalette& palette, double fontScale)
        : m_palette(QApplication::palette()), m_font(QApplication::font())
    {
        QApplication::setPalette(palette);
        QFont font = m_font;
        font.setPointSizeF(font.pointSizeF() * fontScale);
        QApplication::setFont(font);
    }
    ~Look()
    {
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

private:
    QPalette m_palette;
    QFont m_font;
};

void AddLooks()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<double>("fontScale");
    QTest::newRow("light") << LightPalette() << 1.0;
    QTest::newRow("dark") << GtkDarkPalette() << 1.0;
    QTest::newRow("light-large-font") << LightPalette() << 1.5;
}

} // namespace

class SasDiskWindowTest : public QObject {
    Q_OBJECT

private slots:
    void theSasDisksRowShowsItsOwnPages_data() { AddLooks(); }
    void theSasDisksRowShowsItsOwnPages();
    void aFailingSasDiskNeverLooksHealthy_data();
    void aFailingSasDiskNeverLooksHealthy();
};

void SasDiskWindowTest::theSasDisksRowShowsItsOwnPages()
{
    QFETCH(QPalette, palette);
    QFETCH(double, fontScale);
    const Look look(palette, fontScale);
    const QString suffix = QTest::currentDataTag();
    WindowRig rig;
    PutSasDisk(rig, {});
    TMainForm& form = rig.start();
    const DriveListModel& rows = rig.monitor.engine().driveList();
    QCOMPARE(rows.row(kSas).status, std::string("OK"));

    rig.select(kAta);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: Z1E0ABCD"));
    rig.select(kSas);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: 7PG3ABCD"));
    // The maker is left out: it follows model prefixes of ATA drives, and this one has none.
    QCOMPARE(form.infoPage()->lines().mid(0, 7),
             (QStringList{"SerialNumber: 7PG3ABCD", "FirmwareRev: A21D",
                          "ModelNumber: HGST HUH721010AL4200", "PowerCycles: 0", "Temperature: 38",
                          "HoursRunning: 81067", "Size: 9314GB"}));
    QCOMPARE(form.infoPage()->verdict()->text(), QString("Drive's own verdict: passed"));
    QVERIFY(form.infoPage()->verdict()->isVisible());
    QVERIFY(!form.infoPage()->mediaProblems()->isVisible());
    QVERIFY(!form.infoPage()->failure()->isVisible());
    const QStringList cut = CutLines(*form.infoPage());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    Shoot(form, "sas-disk-information-" + suffix);

    // The attribute page, the ATA disk's first and then the SAS disk's: only the SAS disk's
    // own fields, each judged or only informing.
    rig.click(TMainForm::Monitor);
    rig.select(kAta);
    QTRY_VERIFY(Column(rig.attributes(), AttributePage::Name).contains("Reallocated Sector Count"));
    // The name column takes the SAS disk's longer names only once that disk is shown (a machine
    // of ATA disks keeps its narrower window), and keeps them from then on.
    const int ataWidth = rig.attributes().columnWidth(AttributePage::Name);
    rig.select(kSas);
    QTRY_VERIFY(rig.attributes().columnWidth(AttributePage::Name) > ataWidth);
    const int sasWidth = rig.attributes().columnWidth(AttributePage::Name);
    rig.select(kAta);
    QTRY_VERIFY(Column(rig.attributes(), AttributePage::Name).contains("Reallocated Sector Count"));
    QCOMPARE(rig.attributes().columnWidth(AttributePage::Name), sasWidth);
    rig.select(kSas);
    const QStringList names{"Informational Exception",
                            "Temperature",
                            "Reference Temperature",
                            "Specified Start-Stop Cycles",
                            "Accumulated Start-Stop Cycles",
                            "Specified Load-Unload Cycles",
                            "Accumulated Load-Unload Cycles",
                            "Write Errors Corrected",
                            "Write Errors Uncorrected",
                            "Write Bytes Processed",
                            "Read Errors Corrected",
                            "Read Errors Uncorrected",
                            "Read Bytes Processed",
                            "Non-Medium Errors",
                            "Grown Defects",
                            "Power On Hours"};
    QTRY_COMPARE(Column(rig.attributes(), AttributePage::Name), names);
    // The window takes its new width from the event loop once the table has grown.
    QTRY_VERIFY2(CutCells(rig.attributes()).isEmpty(),
                 qPrintable(CutCells(rig.attributes()).join("; ")));
    const QStringList raws = Column(rig.attributes(), AttributePage::RawValue);
    QCOMPARE(raws.at(1), QString("38"));
    QCOMPARE(raws.at(4), QString("276"));
    QCOMPARE(raws.at(14), QString("0"));
    QCOMPARE(raws.at(15), QString("81067"));
    const QStringList states = Column(rig.attributes(), AttributePage::State);
    QCOMPARE(states.at(0), QString("OK"));
    QCOMPARE(states.at(14), QString("OK"));
    Shoot(form, "sas-disk-attributes-" + suffix);
    rig.form.reset();
}

void SasDiskWindowTest::aFailingSasDiskNeverLooksHealthy_data()
{
    QTest::addColumn<int>("asc");
    QTest::addColumn<int>("ascq");
    QTest::addColumn<int>("grownDefects");
    QTest::addColumn<QString>("badRow");
    QTest::addColumn<QString>("badState");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("mediaProblems");
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("failure-predicted-light") << 0x5D << 0x10 << 0 << "Informational Exception"
                                             << "Failing Now"
                                             << "Drive's own verdict: FAILING"
                                             << "" << LightPalette();
    QTest::newRow("failure-predicted-dark") << 0x5D << 0x10 << 0 << "Informational Exception"
                                            << "Failing Now"
                                            << "Drive's own verdict: FAILING"
                                            << "" << GtkDarkPalette();
    QTest::newRow("grown-defects-light") << 0 << 0 << 250 << "Grown Defects"
                                         << "Warning"
                                         << "Drive's own verdict: passed"
                                         << "Media problems: 250 grown defects" << LightPalette();
}

void SasDiskWindowTest::aFailingSasDiskNeverLooksHealthy()
{
    QFETCH(int, asc);
    QFETCH(int, ascq);
    QFETCH(int, grownDefects);
    QFETCH(QString, badRow);
    QFETCH(QString, badState);
    QFETCH(QString, verdict);
    QFETCH(QString, mediaProblems);
    QFETCH(QPalette, palette);
    const Look look(palette, 1.0);
    WindowRig rig;
    PutSasDisk(rig, {static_cast<std::uint8_t>(asc), static_cast<std::uint8_t>(ascq),
                     static_cast<std::uint16_t>(grownDefects)});
    TMainForm& form = rig.start();

    // The list: a bad status, drawn in the colour of a bad state, never the healthy green.
    const DriveListModel& rows = rig.monitor.engine().driveList();
    QCOMPARE(rows.row(kSas).status, std::string("Warning"));
    const DriveListView& list = *form.driveList();
    const QColor base = list.palette().color(QPalette::Base);
    const QColor ink = list.model()
                           ->index(kSas, DriveListModel::StatusColumn)
                           .data(Qt::ForegroundRole)
                           .value<QColor>();
    QCOMPARE(ink, rowcolours::TextColour(false, base));

    rig.select(kAta);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: Z1E0ABCD"));
    rig.select(kSas);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: 7PG3ABCD"));
    QCOMPARE(form.infoPage()->verdict()->text(), verdict);
    QCOMPARE(form.infoPage()->mediaProblems()->isVisible(), !mediaProblems.isEmpty());
    QCOMPARE(form.infoPage()->mediaProblems()->text(), mediaProblems);
    const QStringList cut = CutLines(*form.infoPage());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    Shoot(form, QString("sas-disk-") + QTest::currentDataTag() + "-information");

    rig.click(TMainForm::Monitor);
    QTRY_VERIFY(rig.attributes().topLevelItemCount() > 0);
    const QStringList names = Column(rig.attributes(), AttributePage::Name);
    const int row = static_cast<int>(names.indexOf(badRow));
    QVERIFY2(row >= 0, qPrintable(names.join(", ")));
    QTreeWidgetItem* item = rig.attributes().topLevelItem(row);
    QCOMPARE(item->text(AttributePage::State), badState);
    QVERIFY(!rowcolours::AttributeIsGood(badState.toStdString()));
    const QColor background = item->background(AttributePage::State).style() == Qt::NoBrush
                                  ? rig.attributes().palette().color(QPalette::Base)
                                  : item->background(AttributePage::State).color();
    QCOMPARE(item->foreground(AttributePage::State).color(),
             rowcolours::TextColour(false, background));
    // The window takes its new width from the event loop once the table has grown.
    QTRY_VERIFY2(CutCells(rig.attributes()).isEmpty(),
                 qPrintable(CutCells(rig.attributes()).join("; ")));
    Shoot(form, QString("sas-disk-") + QTest::currentDataTag() + "-attributes");
    rig.form.reset();
}

QTEST_MAIN(SasDiskWindowTest)
#include "sas_disk_window_test.moc"
