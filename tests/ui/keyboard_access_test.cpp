// SPDX-License-Identifier: GPL-3.0-or-later
// The window for people who use only the keyboard, or a screen reader: the Tab chain of every
// page, the navigation bar's keys, and what the accessibility interfaces announce of the
// widgets of our own.

#include "ui/about_page.h"
#include "ui/main_form.h"
#include "ui/monitor_settings_page.h"
#include "ui/navigation_bar.h"
#include "ui/performance_page.h"
#include "ui/preferences_page.h"
#include "ui/strip_chart.h"
#include "window_rig.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

QString Describe(const QWidget* widget)
{
    if (widget == nullptr) {
        return "(none)";
    }
    QString text = widget->metaObject()->className();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text += " \"" + button->text() + "\"";
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text += " \"" + label->text().section(':', 0, 0) + "\"";
    } else if (!widget->accessibleName().isEmpty()) {
        text += " \"" + widget->accessibleName() + "\"";
    }
    return text;
}

// The control a focus stands for: a spin box's or combo box's inner line edit is the box.
QWidget* ControlOf(QWidget* widget)
{
    for (QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        if (up->focusProxy() == widget) {
            return up;
        }
    }
    return widget;
}

// Every control of the window a mouse click can put the focus in, as the window shows it now.
QList<QWidget*> ClickableControls(QWidget& window)
{
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->isEnabled() && widget->focusProxy() == nullptr &&
            (widget->focusPolicy() & Qt::ClickFocus)) {
            controls << widget;
        }
    }
    return controls;
}

// Whether `control` is a radio button whose group has its Tab stop in `chain`: Tab enters
// an exclusive group once, and the arrows move within it.
bool ArrowReached(QWidget* control, const QList<QWidget*>& chain)
{
    const auto* button = qobject_cast<QAbstractButton*>(control);
    if (button == nullptr || button->group() == nullptr || !button->group()->exclusive()) {
        return false;
    }
    const QList<QAbstractButton*> members = button->group()->buttons();
    return std::any_of(members.begin(), members.end(),
                       [&chain](QAbstractButton* member) { return chain.contains(member); });
}

// Tab from the focused control until the focus comes back to it, at most `limit` presses.
QList<QWidget*> TabChain(QWidget& window, int limit = 60)
{
    QList<QWidget*> chain{ControlOf(QApplication::focusWidget())};
    for (int press = 0; press < limit; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = ControlOf(QApplication::focusWidget());
        if (now == chain.first() || now == nullptr || now->window() != &window) {
            break;
        }
        chain << now;
    }
    return chain;
}

QRect OnWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Whether `next` follows `previous` in reading order: on a lower row, or on the same row
// further right.
bool ReadsAfter(const QWidget* previous, const QWidget* next)
{
    const QRect a = OnWindow(previous);
    const QRect b = OnWindow(next);
    const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
    return sameRow ? b.left() >= a.left() : b.top() >= a.bottom();
}

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class KeyboardAccessTest : public QObject {
    Q_OBJECT

private slots:
    void tabReachesEveryControlOfEveryPageInReadingOrder_data();
    void tabReachesEveryControlOfEveryPageInReadingOrder();
    void theNavigationBarWorksWithKeys();
    void screenReadersHearNamesAndRoles();
    void anEmptyDriveListTellsScreenReadersWhy_data();
    void anEmptyDriveListTellsScreenReadersWhy();
};

void KeyboardAccessTest::tabReachesEveryControlOfEveryPageInReadingOrder_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageControls"); // at least; the Tab chain must hold each once
    QTest::newRow("Infomation") << int(TMainForm::Infomation) << int(TMainForm::PageInfo)
                                << 9; // the eight lines and the logs button
    QTest::newRow("Monitor") << int(TMainForm::Monitor) << int(TMainForm::PageAttributes) << 1;
    QTest::newRow("Setting") << int(TMainForm::Setting) << int(TMainForm::PageSettings) << 5;
    QTest::newRow("Preference") << int(TMainForm::Preference) << int(TMainForm::PagePreference)
                                << 16;
    QTest::newRow("Performance") << int(TMainForm::Performance) << int(TMainForm::PageGraph) << 1;
    QTest::newRow("About") << int(TMainForm::About) << int(TMainForm::PageAbout) << 0;
}

void KeyboardAccessTest::tabReachesEveryControlOfEveryPageInReadingOrder()
{
    QFETCH(int, item);
    QFETCH(int, page);
    QFETCH(int, pageControls);
    WindowRig rig;
    rig.monitor.setDrive(0, {"FIRST DRIVE", 41, {failing(5)}});
    rig.monitor.setDrive(1, {"SECOND DRIVE", 35, {}});
    TMainForm& form = rig.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The window starts with the focus on the navigation's first item.
    QCOMPARE(Describe(QApplication::focusWidget()), Describe(form.navigation()->item(0)));

    // The page chosen with its shortcut, as a keyboard user may; the focus stays put.
    QTest::keyClick(&form, static_cast<Qt::Key>(Qt::Key_1 + item), Qt::ControlModifier);
    QCOMPARE(form.activePage(), page);
    const QList<QWidget*> chain = TabChain(form);
    QStringList described;
    for (const QWidget* widget : chain) {
        described << Describe(widget);
    }
    qInfo().noquote() << "Tab chain:" << described.join(" -> ");

    // The navigation's items from top to bottom, then the drive list, then the page.
    NavigationBar& bar = *form.navigation();
    QVERIFY2(chain.size() >= bar.itemCount() + 1 + pageControls, qPrintable(described.join(", ")));
    for (int i = 0; i < bar.itemCount(); ++i) {
        QCOMPARE(Describe(chain.at(i)), Describe(bar.item(i)));
    }
    QCOMPARE(Describe(chain.at(bar.itemCount())), Describe(form.driveList()));
    const QList<QWidget*> onPage = chain.mid(bar.itemCount() + 1);
    QCOMPARE(onPage.size(), pageControls);
    for (qsizetype i = 1; i < onPage.size(); ++i) {
        QVERIFY2(ReadsAfter(onPage.at(i - 1), onPage.at(i)),
                 qPrintable(Describe(onPage.at(i)) + " comes before " + Describe(onPage.at(i - 1)) +
                            " on the window"));
    }

    // Each with a name a screen reader says as the focus comes.
    for (QWidget* widget : chain) {
        QVERIFY2(!Accessible(widget)->text(QAccessible::Name).isEmpty(),
                 qPrintable(Describe(widget) + " has no name"));
    }

    // Each control once, and none a mouse can reach left out.
    for (const QWidget* widget : chain) {
        QVERIFY2(chain.count(widget) == 1, qPrintable(Describe(widget) + " twice"));
    }
    for (QWidget* control : ClickableControls(form)) {
        QVERIFY2(chain.contains(control) || ArrowReached(control, chain),
                 qPrintable(Describe(control) + " has no Tab stop"));
    }
}

void KeyboardAccessTest::theNavigationBarWorksWithKeys()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"FIRST DRIVE", 41, {}});
    TMainForm& form = rig.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    NavigationBar& bar = *form.navigation();
    QCOMPARE(QApplication::focusWidget(), bar.item(TMainForm::Infomation));

    struct Step {
        Qt::Key key;
        TMainForm::Item focused;
        TMainForm::Page page;
        TMainForm::Item marked;
    };
    using F = TMainForm;
    const Step steps[] = {
        {Qt::Key_Down, F::Monitor, F::PageInfo, F::Infomation}, // moving chooses nothing
        {Qt::Key_Return, F::Monitor, F::PageAttributes, F::Monitor},
        {Qt::Key_Right, F::Setting, F::PageAttributes, F::Monitor},
        {Qt::Key_Down, F::Preference, F::PageAttributes, F::Monitor},
        {Qt::Key_Space, F::Preference, F::PagePreference, F::Preference},
        {Qt::Key_Down, F::Performance, F::PagePreference, F::Preference},
        {Qt::Key_Enter, F::Performance, F::PageGraph, F::Performance},
        {Qt::Key_Down, F::Apply, F::PageGraph, F::Performance},
        {Qt::Key_Return, F::Apply, F::PageGraph, F::Performance}, // an action, not a page
        {Qt::Key_Down, F::About, F::PageGraph, F::Performance},
        {Qt::Key_Down, F::About, F::PageGraph, F::Performance}, // the last item stays
        {Qt::Key_Space, F::About, F::PageAbout, F::About},
        {Qt::Key_Space, F::About, F::PageAbout, F::About}, // chosen again, still marked
        {Qt::Key_Home, F::Infomation, F::PageAbout, F::About},
        {Qt::Key_Up, F::Infomation, F::PageAbout, F::About}, // the first item stays
        {Qt::Key_End, F::About, F::PageAbout, F::About},
        {Qt::Key_Left, F::Apply, F::PageAbout, F::About},
        {Qt::Key_Up, F::Performance, F::PageAbout, F::About},
        {Qt::Key_Home, F::Infomation, F::PageAbout, F::About},
        {Qt::Key_Return, F::Infomation, F::PageInfo, F::Infomation},
    };
    for (const Step& step : steps) {
        const QString where = QString("after %1").arg(QKeySequence(step.key).toString());
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QVERIFY2(QApplication::focusWidget() == bar.item(step.focused), qPrintable(where));
        QVERIFY2(form.activePage() == step.page, qPrintable(where));
        QVERIFY2(bar.currentItem() == step.marked, qPrintable(where));
        // Marked for the eye (pressed in) and for a screen reader (checked): that item only.
        for (int i = 0; i < bar.itemCount(); ++i) {
            const bool marked = i == step.marked;
            QVERIFY2(bar.item(i)->isChecked() == marked, qPrintable(where));
            QVERIFY2(Accessible(bar.item(i))->state().checked == marked, qPrintable(where));
        }
    }
    QCOMPARE(rig.applies, 1);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-FIRST DRIVE"));
}

void KeyboardAccessTest::screenReadersHearNamesAndRoles()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"FIRST DRIVE", 41, {}});
    rig.monitor.setDrive(1, {"SECOND DRIVE", 35, {}});
    TMainForm& form = rig.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The navigation: a tool bar of groups named by their captions, each holding its items
    // as push buttons named by their texts.
    QAccessibleInterface* bar = Accessible(form.navigation());
    QCOMPARE(bar->role(), QAccessible::ToolBar);
    QCOMPARE(bar->text(QAccessible::Name), QString("Navigation"));
    QStringList heard;
    for (int g = 0; g < bar->childCount(); ++g) {
        QAccessibleInterface* group = bar->child(g);
        if (group->role() != QAccessible::Grouping) {
            continue;
        }
        QStringList items;
        for (int i = 0; i < group->childCount(); ++i) {
            QAccessibleInterface* item = group->child(i);
            if (item->role() == QAccessible::Button) {
                items << item->text(QAccessible::Name);
            }
        }
        heard << group->text(QAccessible::Name) + ": " + items.join(", ");
    }
    QCOMPARE(heard,
             QStringList({"Main: Infomation, Monitor, Setting, Preference",
                          "Performance: Performance", "Show System tray: Apply", "About: About"}));

    // The drive list: a tree whose cells say what the rows show.
    QAccessibleInterface* list = Accessible(form.driveList());
    QCOMPARE(list->role(), QAccessible::Tree);
    QCOMPARE(list->text(QAccessible::Name), QString("Drive list"));
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table != nullptr);
    QCOMPARE(table->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < DriveListModel::ColumnCount; ++column) {
            const QModelIndex index = form.driveList()->model()->index(row, column);
            QVERIFY(!index.data().toString().isEmpty());
            QCOMPARE(table->cellAt(row, column)->text(QAccessible::Name), index.data().toString());
        }
    }

    // The pages' frames are named groups.
    const QList<std::pair<QWidget*, QString>> pages = {{form.infoPage(), "DriveInfomation"},
                                                       {form.attributePage(), "Monitor Drive"},
                                                       {form.settingsPage(), "MonitorSetting"},
                                                       {form.preferencesPage(), "Preference"},
                                                       {form.aboutPage(), "About"}};
    for (const auto& [page, caption] : pages) {
        QAccessibleInterface* frame = Accessible(page->findChild<QGroupBox*>());
        QCOMPARE(frame->role(), QAccessible::Grouping);
        QCOMPARE(frame->text(QAccessible::Name), caption);
    }
    QCOMPARE(Accessible(form.performancePage())->text(QAccessible::Name), QString("Performance"));
    // A control beside its label is named by it, not by the page's caption.
    QCOMPARE(Accessible(form.preferencesPage()->interval())->text(QAccessible::Name),
             QString("Pool timer"));

    // The temperature chart: a chart whose description gives each drive's temperature as the
    // lines show it, and follows the drives.
    PerformancePage& graph = *form.performancePage();
    QAccessibleInterface* chart = Accessible(graph.chart());
    QCOMPARE(chart->role(), QAccessible::Chart);
    QCOMPARE(chart->text(QAccessible::Name), QString("Temperature chart"));
    graph.tick();
    QCOMPARE(chart->text(QAccessible::Description),
             QString("FIRST DRIVE: 41 \u00B0C\nSECOND DRIVE: 35 \u00B0C"));
    rig.monitor.setTemperature(1, 47);
    rig.monitor.engine().tmr1Timer();
    QTRY_COMPARE(rig.monitor.engine().driveList().row(1).temp, std::string("47"));
    graph.tick();
    QCOMPARE(chart->text(QAccessible::Description),
             QString("FIRST DRIVE: 41 \u00B0C\nSECOND DRIVE: 47 \u00B0C"));
}

void KeyboardAccessTest::anEmptyDriveListTellsScreenReadersWhy_data()
{
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("description");
    const QString why = DriveListView::kNoDriveText;
    QTest::newRow("no disk") << QStringList() << why;
    QTest::newRow("a disk without a model") << QStringList({""}) << why;
    // Empty while the start-up reads, the list says so no longer once a row comes.
    QTest::newRow("a disk without a model and one with") << QStringList({"", "DRIVE"}) << QString();
}

// The painted text of an empty list is read to nobody: the list's description says the same.
void KeyboardAccessTest::anEmptyDriveListTellsScreenReadersWhy()
{
    QFETCH(QStringList, models);
    QFETCH(QString, description);
    WindowRig rig;
    for (int n = 0; n < models.size(); ++n) {
        rig.monitor.setDrive(n, {models[n].toStdString(), 40, {}});
    }
    TMainForm& form = rig.start();
    QAccessibleInterface* list = Accessible(form.driveList());
    QCOMPARE(list->tableInterface()->rowCount(), description.isEmpty() ? 1 : 0);
    QCOMPARE(list->text(QAccessible::Description), description);
}

QTEST_MAIN(KeyboardAccessTest)
#include "keyboard_access_test.moc"
