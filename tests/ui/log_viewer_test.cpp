// SPDX-License-Identifier: GPL-3.0-or-later
// The event log's viewer: its list, Save with either filter (whole file or the old one left
// as it was, and a message), and Print read back from a PDF with pdftotext.

#include "settings/event_log.h"
#include "ui/log_viewer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <sys/resource.h>

using namespace tovalin;

namespace {

// The three records behind most checks here, and kSavedLines spells out the same three, so the two
// change together. The third has a date without a time of day, so a time column of another length
// is covered too.
EventLog SampleLog()
{
    EventLog log;
    log.add("12/15/2026 09:14:02", "Warning", "ST500DM002 Reallocated Sectors Count");
    log.add("12/16/2026 10:00:41", "Failing Now", "WDC WD10EZEX Spin Up Time");
    log.add("12/17/2026", "Failed In Past", "WDC WD10EZEX Seek Error Rate");
    return log;
}

// One record per line as "[time] title > description", each ended by CRLF, the last one included.
// Save must produce exactly these bytes with either filter, and the print test splits the same
// text into the lines it expects.
const QByteArray kSavedLines = "[12/15/2026 09:14:02] Warning > ST500DM002 Reallocated Sectors "
                               "Count\r\n"
                               "[12/16/2026 10:00:41] Failing Now > WDC WD10EZEX Spin Up Time\r\n"
                               "[12/17/2026] Failed In Past > WDC WD10EZEX Seek Error Rate\r\n";

// A file that cannot be opened reads as "<missing>", so a comparison fails with a telling value
// and is not mistaken for an empty file.
QByteArray ReadAll(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

// A failed check in here marks the running test as failed but by default returns only from this
// helper, so the caller carries on.
void WriteAll(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
}

// A viewer whose dialogs answer from the test.
struct Viewer {
    // Declared before the viewer because members are built in that order and the viewer is
    // constructed from this log. Records added later through `log` are expected in the viewer's
    // output as well.
    EventLog log = SampleLog();
    LogViewer viewer{log};
    // Empty stands for a cancelled Save dialog.
    std::optional<LogViewer::SaveTarget> saveAnswer;
    QString pdf; // printed to this file when set
    int saveQuestions = 0;
    int printQuestions = 0;
    QStringList messages;

    // The callbacks capture this object's address, so it must stay where it was built. They read
    // saveAnswer and pdf when called, which lets a test set both after construction.
    Viewer()
    {
        viewer.setSaveNameChooser([this](QWidget*) {
            ++saveQuestions;
            return saveAnswer;
        });
        viewer.setPrinterChooser([this](QPrinter& printer, QWidget*) {
            ++printQuestions;
            // With no PDF name set, the answer is that of a cancelled Print dialog.
            if (pdf.isEmpty()) {
                return false;
            }
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        viewer.setMessageShower([this](const QString& text) { messages << text; });
    }
};

// While alive, no file of this process may grow beyond `bytes`: a full disk on demand.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        // Starting from the old values keeps the hard limit, so the destructor can raise the soft
        // limit again without privileges.
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit goes back before the signal handler does: in the other order, a write past the
    // limit in between could kill the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

} // namespace

// Qt Test runs a slot once for each row of the "_data" slot that shares its name. Every run builds
// its own Viewer, so counters, messages and answers never carry over.
class LogViewerTest : public QObject {
    Q_OBJECT

private slots:
    void showsEveryRecordInThreeColumns();
    void shortcutsSaveAndPrint();
    void saveWritesTheWholeFile_data();
    void saveWritesTheWholeFile();
    void aFailingSaveLeavesTheOldFileAndSaysSo_data();
    void aFailingSaveLeavesTheOldFileAndSaysSo();
    void printsTheSameLines();
};

void LogViewerTest::showsEveryRecordInThreeColumns()
{
    Viewer rig;
    QCOMPARE(rig.viewer.windowTitle(), QString("Tovalin"));
    QVERIFY(rig.viewer.isModal());
    const QTreeWidget& list = *rig.viewer.list();
    QCOMPARE(list.columnCount(), 3);
    QCOMPARE(list.headerItem()->text(0), QString("Time"));
    QCOMPARE(list.headerItem()->text(1), QString("Title"));
    QCOMPARE(list.headerItem()->text(2), QString("Description"));
    QCOMPARE(list.topLevelItemCount(), 3);
    const QTreeWidgetItem* second = list.topLevelItem(1);
    QCOMPARE(second->text(0), QString("12/16/2026 10:00:41"));
    QCOMPARE(second->text(1), QString("Failing Now"));
    QCOMPARE(second->text(2), QString("WDC WD10EZEX Spin Up Time"));
    QVERIFY(!(second->flags() & Qt::ItemIsEditable));
    QCOMPARE(rig.viewer.saveAction()->text(), QString("Save"));
    QCOMPARE(rig.viewer.printAction()->text(), QString("&Print"));
    // The design's widths are the least each column gets.
    QVERIFY(list.columnWidth(0) >= 115 && list.columnWidth(1) >= 120 && list.columnWidth(2) >= 150);
}

void LogViewerTest::shortcutsSaveAndPrint()
{
    Viewer rig;
    rig.viewer.show();
    // Shortcuts fire only in the active window, so key presses sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&rig.viewer));
    QTest::keyClick(&rig.viewer, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&rig.viewer, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(rig.saveQuestions, 1);
    QCOMPARE(rig.printQuestions, 1);
    QVERIFY(rig.messages.isEmpty()); // both cancelled: nothing written, nothing said
}

// The filter supplies an extension only when the typed name has none: "events" becomes
// "events.dat" with the dat filter, while "events.txt" stays as typed.
void LogViewerTest::saveWritesTheWholeFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");

    QTest::newRow("CSV filter") << "events" << LogViewer::kCsvFilter << "events.csv";
    QTest::newRow("dat filter") << "events" << LogViewer::kDatFilter << "events.dat";
    QTest::newRow("typed extension kept") << "events.txt" << LogViewer::kDatFilter << "events.txt";
}

void LogViewerTest::saveWritesTheWholeFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QTemporaryDir folder;
    // A longer file there before: nothing of it may remain.
    WriteAll(folder.filePath(written), QByteArray(4096, 'x'));
    Viewer rig;
    rig.saveAnswer = LogViewer::SaveTarget{folder.filePath(typed), filter};
    rig.viewer.save();
    QCOMPARE(rig.messages, QStringList());
    QCOMPARE(ReadAll(folder.filePath(written)), kSavedLines);
    // The exact listing also rules out a leftover temporary file or a second file under the bare
    // typed name.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
}

void LogViewerTest::aFailingSaveLeavesTheOldFileAndSaysSo_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("the disk fills up") << true;
    QTest::newRow("the folder is gone") << false;
}

void LogViewerTest::aFailingSaveLeavesTheOldFileAndSaysSo()
{
    QFETCH(bool, diskFull);
    QTemporaryDir folder;
    const QString file =
        diskFull ? folder.filePath("events.csv") : folder.filePath("gone/events.csv");
    const QByteArray old = "[old] Warning > kept\r\n";
    if (diskFull) {
        WriteAll(file, old);
    }
    Viewer rig;
    rig.saveAnswer = LogViewer::SaveTarget{file, LogViewer::kCsvFilter};
    {
        // The 64 bytes hold the old file's 22 but not even the first record's line of 70, so the
        // save must fail part way. The limit covers every file of the process, including test
        // output redirected to one, so only the save runs inside this block.
        const FileSizeLimit full(diskFull ? 64 : RLIM_INFINITY);
        rig.viewer.save();
    }
    QCOMPARE(rig.messages.size(), 1);
    const QString prefix = "Cannot create file \"" + file + "\". ";
    // Something must follow the prefix: the message has to give a reason, not just the file name.
    QVERIFY2(rig.messages[0].startsWith(prefix) && rig.messages[0].size() > prefix.size(),
             qPrintable(rig.messages[0]));
    if (diskFull) {
        QCOMPARE(ReadAll(file), old);
        // No half-written temporary file may stay beside the old one.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"events.csv"});
    } else {
        QVERIFY(!QFile::exists(file));
    }
}

void LogViewerTest::printsTheSameLines()
{
    QTemporaryDir folder;
    Viewer rig;
    // The CRLF after the last record would otherwise leave an empty string at the end of the list.
    QStringList expected = QString::fromLatin1(kSavedLines).split("\r\n", Qt::SkipEmptyParts);
    for (int i = 0; i < 150; ++i) { // pages of them
        // The minutes stay two digits and repeat every 50 records: 10 for i = 0, 59 for i = 49, 10
        // again for i = 50. The drive number keeps the lines distinct.
        const std::string time = "12/18/2026 10:" + std::to_string(10 + i % 50);
        rig.log.add(time, "Warning", "DRIVE " + std::to_string(i) + " Seek Error Rate");
        expected << QString("[%1] Warning > DRIVE %2 Seek Error Rate").arg(time.c_str()).arg(i);
    }
    rig.pdf = folder.filePath("log.pdf");
    rig.viewer.print();
    QCOMPARE(rig.printQuestions, 1);

    QProcess pdftotext;
    // The "-" sends the extracted text to standard output.
    pdftotext.start("pdftotext", {rig.pdf, "-"});
    QVERIFY2(pdftotext.waitForFinished(30000), "pdftotext (poppler-utils) did not run");
    QCOMPARE(pdftotext.exitCode(), 0);
    QStringList printed;
    for (const QString& line : QString::fromLatin1(pdftotext.readAllStandardOutput()).split('\n')) {
        const QString text = line.trimmed().remove('\f');
        // Each page also carries its number at the foot.
        static const QRegularExpression pageNumber("^[0-9]+$");
        // Dropping bare numbers cannot hide a record, since every record's line starts with "[".
        if (!text.isEmpty() && !pageNumber.match(text).hasMatch()) {
            printed << text;
        }
    }
    // All 153 lines in order: a record lost at a page break, printed twice or wrapped onto a
    // second line makes the lists differ.
    QCOMPARE(printed, expected);
}

QTEST_MAIN(LogViewerTest)
#include "log_viewer_test.moc"
