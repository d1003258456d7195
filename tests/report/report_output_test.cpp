// The previewer's output routine and its registry of listeners, the output
// configuration table, the program's set-up and removal, the configuration
// object's language, and the engine's report behaviour levels.
#include "preview_fixture.h"

#include "core/error.h"
#include "report/listeners/ctrl_listener.h"
#include "report/engine_settings.h"
#include "report/extension/extension_handler.h"
#include "report/common/table_dialog.h"
#include "report/preview/output_config_form.h"
#include "report/common/preview_routines.h"
#include "report/preview/previewer_program.h"
#include "report/preview/report_output.h"
#include "report/preview_window.h"
#include "report/report_run.h"
#include "tables/dbf_file.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QFileInfo>

namespace {

using core::Value;
using reports::ListenerReference;
using reports::pr_frxoutput;
using reports::PreviewHelper;

// The reference of a variable passed by reference.
ListenerReference into(QObject*& variable) {
    // The reference holds the variable's address and not its value, so the variable must outlive
    // the call that writes through it. Each caller therefore declares a local pointer first and
    // passes it in the same scope.
    ListenerReference r;
    r.variable = &variable;
    return r;
}

// Fixture for the tests below. The engine settings are one global object that set-up and several
// tests change, so they are put back to their defaults both before and after each test, and no
// test sees another's preview application or behaviour level.
class ReportOutput : public PreviewTest {
protected:
    void SetUp() override {
        PreviewTest::SetUp();
        report::engine() = {};
    }
    void TearDown() override {
        // The reverse of SetUp: the engine settings are reset while the base fixture is still in
        // place, and the base is taken down last.
        report::engine() = {};
        PreviewTest::TearDown();
    }
    // A reference to the registry that the output routine itself looks in, so an entry added or
    // removed through it changes what the next pr_frxoutput call finds.
    reports::ListenerRegistry& registry() { return reports::checkpubliclistenercollection(); }

    // A configuration table with rows (objtype, objcode, objname, objinfo).
    QString config_table(const std::vector<std::tuple<int, int, QString, QString>>& rows) {
        // The name is fixed, so a test has one such table at a time. The failed-save test also
        // depends on it when it looks for leftover copies that begin with ".myconfig".
        const QString path = work + QStringLiteral("myconfig.dbf");
        EXPECT_TRUE(reports::create_output_config_table(path));
        auto t = tables::DbfFile::open(path);
        for (const auto& [type, code, name, info] : rows) {
            // Starting from a blank record gives field 3, which no row supplies, a blank value.
            // The encode calls address fields by position: 0 type, 1 code, 2 name and 4 info.
            QByteArray rec = t->blank_record();
            t->encode(rec.data(), 0, Value::number(type, 5, 0));
            t->encode(rec.data(), 1, Value::number(code, 5, 0));
            t->encode(rec.data(), 2, Value::text(name));
            t->encode(rec.data(), 4, Value::text(info));
            t->append_record(rec.constData());
        }
        return path;
    }
};

TEST_F(ReportOutput, ListenersAreHandedOutByTypeAndKeptInTheRegistry) {
    // The same listener each time it is asked for.
    QObject* first = nullptr;
    QObject* second = nullptr;
    ASSERT_TRUE(pr_frxoutput(Value::integer(1), into(first)));
    ASSERT_TRUE(pr_frxoutput(Value::integer(1), into(second)));
    EXPECT_EQ(first, second);
    // Two null pointers would also compare equal above. The cast yields null for a null pointer or
    // another class, so this line shows that a real listener of the default class for type 1 came
    // back.
    EXPECT_TRUE(qobject_cast<reports::CtrlListener*>(first));
    // A base listener of type 3 gets that listener type; type -1 is not registered.
    QObject* base = nullptr;
    ASSERT_TRUE(pr_frxoutput(Value::integer(3), into(base)));
    EXPECT_EQ(base->property("listenertype").toInt(), 3);
    EXPECT_EQ(base->property("outputtype").toInt(), 3);
    QObject* loose = nullptr;
    ASSERT_TRUE(pr_frxoutput(Value::integer(-1), into(loose)));
    // Nothing else keeps a listener of type -1, so the caller owns it and the unique_ptr deletes
    // it. The listeners of types 1 and 3 are left to the registry and must not be deleted here.
    std::unique_ptr<QObject> own(loose);
    EXPECT_FALSE(registry().keys().contains(QStringLiteral("-1")));
    // An object given with unload 2 takes the type's place.
    reports::ReportListener mine;
    // Here the reference works the other way round: its value carries an object into the routine,
    // where into() carries an address for a result to come out.
    ListenerReference give;
    give.value = Value::object(&mine);
    ASSERT_TRUE(pr_frxoutput(Value::integer(10), give, Value::integer(2)));
    // The registry holds this very object, which lives on the test's stack. The unload that
    // follows takes it out again before it goes out of scope.
    EXPECT_EQ(registry().object(QStringLiteral("10")), &mine);
    // Unload alone says whether there was one.
    EXPECT_TRUE(pr_frxoutput(Value::integer(10), {}, Value::logical(true)));
    // The call before this one found the entry and removed it, so the same request now returns
    // false. Unload is accepted both as a logical and as a number.
    EXPECT_FALSE(pr_frxoutput(Value::integer(10), {}, Value::integer(1)));
    // A type without a class: no listener, null delivered.
    QObject* none = nullptr;
    // Type 7 has no class of its own, but the configuration table test gets a listener for the
    // same number once a row names one.
    EXPECT_FALSE(pr_frxoutput(Value::integer(7), into(none)));
    EXPECT_EQ(none, nullptr);
    // The caller's data session comes back.
    EXPECT_EQ(tables::current_session().id(), 1);
}

TEST_F(ReportOutput, AReferenceTextNamesAVariableOrAMemberOfAnObject) {
    QObject holder_object;
    // The text "oHolder.oListener" is resolved by name through the public variables, so the holder
    // has to be declared there before the routine is called.
    core::vars().declare_public(QStringLiteral("oHolder"), Value::object(&holder_object));
    ListenerReference member;
    member.value = Value::text(QStringLiteral("oHolder.oListener"));
    ASSERT_TRUE(pr_frxoutput(Value::integer(1), member));
    // A plain QObject declares no oListener, so the routine's assignment makes a dynamic property,
    // and it is read back by name.
    QObject* given = holder_object.property("oListener").value<QObject*>();
    EXPECT_TRUE(qobject_cast<reports::CtrlListener*>(given));
    ListenerReference variable;
    variable.value = Value::text(QStringLiteral("oMyListener"));
    ASSERT_TRUE(pr_frxoutput(Value::integer(1), variable));
    // The variable receives the same pointer as the member did, because both calls ask for type 1
    // and the registry hands out one listener for it.
    EXPECT_EQ(core::vars().get(QStringLiteral("oMyListener")).as_object(), given);
    // A point at the end makes no member: the text names a variable.
    bool is_member = true, is_variable = false;
    // Both flags start at the opposite of what is expected, so the check passes only if the
    // routine writes each of them.
    ListenerReference dot;
    dot.value = Value::text(QStringLiteral("oHolder."));
    reports::reportoutputdeclarereference(2, dot, is_member, is_variable);
    EXPECT_FALSE(is_member);
    EXPECT_TRUE(is_variable);
    reports::reportoutputdeclarereference(1, member, is_member, is_variable);
    EXPECT_FALSE(is_member || is_variable);  // a single argument has no reference
}

TEST_F(ReportOutput, TheConfigurationTableNamesTheClassOfAType) {
    const QString table = config_table({
        {100, 7, QStringLiteral("DebugListener"), QString()},
        {100, 8, QStringLiteral("XmlListener"), QStringLiteral("lib.txt")},  // not a module: dropped
        {110, 1, QString(), QStringLiteral("objcode <> 8")},  // the extra condition
    });
    ListenerReference name;
    name.value = Value::text(table);
    // Type -200 registers the table named by the text, and type -300 below delivers the registered
    // path through text_variable. The table must be registered before a type is asked for, or type
    // 7 would find no class.
    ASSERT_TRUE(pr_frxoutput(Value::integer(-200), name));
    QString registered;
    ListenerReference path;
    path.text_variable = &registered;
    ASSERT_TRUE(pr_frxoutput(Value::integer(-300), path));
    EXPECT_EQ(registered, QFileInfo(table).absoluteFilePath());
    QObject* seven = nullptr;
    ASSERT_TRUE(pr_frxoutput(Value::integer(7), into(seven)));
    // The condition from the 110 row is applied to each class row: for code 7, "7 <> 8" holds and
    // DebugListener is used, while for code 8 it fails and the type is left without a class.
    EXPECT_TRUE(qobject_cast<reports::DebugListener*>(seven));
    QObject* eight = nullptr;
    EXPECT_FALSE(pr_frxoutput(Value::integer(8), into(eight)));  // its row fails the condition
    // A table of another layout is refused and the failure raised; null delivered.
    const QString wrong = work + QStringLiteral("wrong.dbf");
    tables::DbfFile::create(wrong, {tables::make_field(QStringLiteral("a"), 'C', 5)});
    // The table registered earlier has to go first. remove tells whether it took something out, so
    // the loop ends when no entry is left under the key and the lookup can find nothing but the
    // wrong table.
    while (registry().remove(QStringLiteral("-200"))) {}
    registry().add(QStringLiteral("-200"), wrong);
    // The variable starts with a text so that the null expected after the throw can be told from a
    // variable the routine did not touch.
    core::vars().declare_public(QStringLiteral("oNine"), Value::text(QStringLiteral("before")));
    ListenerReference nine;
    nine.value = Value::text(QStringLiteral("oNine"));
    EXPECT_THROW(pr_frxoutput(Value::integer(9), nine), core::Error);
    EXPECT_TRUE(core::vars().get(QStringLiteral("oNine")).is_null());
    // The data session is restored on the failing path too, although the call was left by an
    // exception.
    EXPECT_EQ(tables::current_session().id(), 1);
}

TEST_F(ReportOutput, SetUpRegistersTheListenersAndReleaseUndoesIt) {
    // Both settings get recognisable values before set-up, so that the saved originals and the
    // values restored by RELEASE can be told from the engine's defaults.
    report::engine().preview_application = QStringLiteral("engine preview");
    report::engine().report_behavior = report::behavior_old;
    reports::pellix_previewer(Value::text(prog));
    QObject* config = reports::previewer_config();
    ASSERT_TRUE(config);
    reports::ListenerRegistry& reg = registry();
    for (const char* key : {"1", "0", "10", "11", "12", "13", "15"}) EXPECT_TRUE(reg.object(QLatin1String(key))) << key;
    EXPECT_FALSE(reg.GetKey(QStringLiteral("14")));  // no XSLT component here
    EXPECT_TRUE(qobject_cast<reports::CtrlListener*>(reg.object(QStringLiteral("1"))));
    EXPECT_EQ(reg.object(QStringLiteral("0"))->property("listenertype").toInt(), 0);
    EXPECT_EQ(report::engine().preview_application, reports::previewer_program_file());
    EXPECT_EQ(report::engine().report_behavior, report::behavior_listeners);
    EXPECT_EQ(core::vars().get(QStringLiteral("_pellixpdf")).as_int(), 10);
    // The type numbers are published as variables whether or not a listener could be registered:
    // _pellixhtml is 14 although key 14 is absent.
    EXPECT_EQ(core::vars().get(QStringLiteral("_pellixhtml")).as_int(), 14);
    // The configuration object's parent keeps the engine's original settings as dynamic
    // properties. It outlives the configuration object, which is why this reference is still used
    // after RELEASE.
    QObject& frame = *config->parent();
    EXPECT_EQ(frame.property("PellixpreviewerOrigPreview").toString(), "engine preview");
    EXPECT_EQ(frame.property("PellixpreviewerOrigReportBehavior").toInt(), 80);
    // The data model: unset members null, the settings dialog's switches on.
    EXPECT_TRUE(config->property("lShowSearch").isNull());
    // Reading a property that does not exist gives an invalid variant, which also counts as null.
    // Both checks together show that the member is there and holds null.
    EXPECT_TRUE(config->property("lShowSearch").isValid());
    EXPECT_EQ(config->property("nWatermarkType").toInt(), 1);
    EXPECT_TRUE(config->property("oSettingsDlg").value<QObject*>()->property("lShowTabPDF").toBool());
    // A second set-up replaces the configuration object and every listener.
    QPointer<QObject> old_config = config, old_preview = reg.object(QStringLiteral("1"));
    reports::pellix_previewer(Value::text(prog));
    // A QPointer turns null when its object is destroyed, so these checks show that the old
    // objects were deleted and not merely replaced in the registry.
    EXPECT_TRUE(old_config.isNull());
    EXPECT_TRUE(old_preview.isNull());
    EXPECT_TRUE(reg.object(QStringLiteral("1")));
    // RELEASE, twice: the second finds nothing left.
    for (int i = 0; i < 2; ++i) {
        // The command is matched without regard to case: "Release" here and "RELEASE" in later
        // tests do the same.
        reports::pellix_previewer(Value::text(QStringLiteral("Release")));
        EXPECT_EQ(reports::previewer_config(), nullptr);
        for (const char* key : {"1", "0", "10", "11", "12", "13", "15"})
            EXPECT_FALSE(reg.GetKey(QLatin1String(key))) << key;
        // Set-up has run twice by now, so the second run must not have saved the previewer's own
        // name as the original. On the second pass the saved value is already gone, and the
        // setting restored by the first must be left alone.
        EXPECT_EQ(report::engine().preview_application, "engine preview");
        EXPECT_EQ(report::engine().report_behavior, report::behavior_old);
        EXPECT_FALSE(core::vars().exists(QStringLiteral("_pellixpdf")));
        EXPECT_FALSE(frame.property("PellixpreviewerOrigPreview").isValid());
        // Joining the list and putting it in upper case finds the previewer's file at any position
        // and in any spelling of its name.
        EXPECT_FALSE(report::engine().procedure_files.join(u'|').toUpper().contains(QLatin1String("PELLIXPREVIEWER.")));
        EXPECT_TRUE(report::engine().class_libraries.isEmpty());
    }
}

TEST_F(ReportOutput, WithoutAPrinterTheSetUpSaysSoAndKeepsTheOldBehaviour) {
    printers.list.clear();
    reports::pellix_previewer();
    EXPECT_EQ(reports::previewer_config(), nullptr);
    // This test sets no level itself, so the old behaviour expected here is the default given by
    // the fixture's reset. Set-up has to stop at the printer check before it switches the engine
    // over.
    EXPECT_EQ(report::engine().report_behavior, report::behavior_old);
    EXPECT_EQ(box_texts(), QStringList{QStringLiteral("Не установлен ни один принтер")});
}

TEST_F(ReportOutput, TheConfigurationObjectsLanguageLoadsItsTexts) {
    reports::pellix_previewer(Value::text(prog));
    QObject* config = reports::previewer_config();
    ASSERT_TRUE(config);
    // Assigning cLanguage acts as a command: it loads the texts, the code page and the cancel text
    // for that language. The name may be in either case, as the later "RUSSIAN" shows.
    config->setProperty("cLanguage", QStringLiteral("english"));
    EXPECT_TRUE(config->property("cLanguage").isNull());  // the member keeps reading null
    EXPECT_EQ(reports::pr_getloc(QStringLiteral("setup")), "Settings");
    EXPECT_EQ(config->property("ccodepage").toString(), "1252");
    EXPECT_EQ(config->property("_cancelinstrtext").toString(), "Press Esc to cancel");
    config->setProperty("cLanguage", QStringLiteral("RUSSIAN"));
    // The key was given as "setup" above and is "SETUP" here, and both find the same text.
    EXPECT_EQ(reports::pr_getloc(QStringLiteral("SETUP")), "Настройки");
    EXPECT_EQ(config->property("_clangloaded").toString(), "RUSSIAN");
    // No message has been shown so far, so the counts of 1 and 2 below belong to the unknown
    // language and the unknown key alone.
    EXPECT_TRUE(box_texts().isEmpty());
    // espaniol is taken as SPANISH, which the table lacks: said, and the first row taken.
    config->setProperty("cLanguage", QStringLiteral("espaniol"));
    // "Settings" is the English text, so the first row of the table is the English one. The
    // unknown language has replaced the Russian texts loaded before it.
    EXPECT_EQ(reports::pr_getloc(QStringLiteral("SETUP")), "Settings");
    ASSERT_EQ(box_texts().size(), 1);
    EXPECT_TRUE(box_texts()[0].startsWith(QStringLiteral("Language 'SPANISH' was not found!")));
    EXPECT_EQ(reports::pr_getloc(QStringLiteral("NOSUCHKEY")), "");
    ASSERT_EQ(box_texts().size(), 2);
    EXPECT_TRUE(box_texts()[1].startsWith(QStringLiteral("Could not locate the string 'NOSUCHKEY'")));
}

// Counts the objects it is told of.
struct CountingListener : report::Listener {
    int objects = 0;
    bool render(report::ReportRun&, const report::RenderedObject&, QPainter*) override {
        ++objects;
        return false;
    }
};

TEST_F(ReportOutput, TheOldBehaviourRunsReportsWithoutTheirListener) {
    CountingListener l;
    report::RunOptions o;
    o.listener = &l;
    report::engine().report_behavior = report::behavior_old;
    // The run is constructed but not started, and its own options are inspected. The listener is
    // dropped from the run's options and not from o, which is why the second run can still receive
    // it.
    EXPECT_EQ(report::ReportRun(o).options().listener, nullptr);
    report::engine().report_behavior = report::behavior_listeners;
    EXPECT_EQ(report::ReportRun(o).options().listener, &l);
}

}  // namespace

namespace {

// The table windows save through a copy beside the table: an edit that
// fails half way leaves the table as it was and no copy behind.
TEST_F(ReportOutput, ATableWindowsSaveThatFailsLeavesTheTableAsItWas) {
    const QString path = config_table({{1, 100, QStringLiteral("PdfListener"), QString()}});
    auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto left = [&] {
        // A name that begins with a dot counts as hidden on Unix, and without QDir::Hidden the
        // listing would leave such copies out and always look empty.
        return QDir(QFileInfo(path).path()).entryList({QStringLiteral(".myconfig*")}, QDir::Files | QDir::Hidden);
    };
    // The class of the first row becomes another; fail: then the edit fails.
    auto rename = [](bool fail) {
        // fail is captured by value because the returned function runs after rename has returned
        // and its parameter is gone.
        return [fail](tables::DbfFile& t) {
            QByteArray rec(t.record_length(), '\0');
            ASSERT_TRUE(t.read_record(1, rec.data()));
            t.encode(rec.data(), 2, Value::text(QStringLiteral("XmlListener")));
            // The record is written before the failure is thrown, so the copy already differs from
            // the table at that point. Unchanged bytes in the table then show that the edit did
            // not reach it.
            t.write_record(1, rec.constData());
            if (fail) throw core::Error(core::err::access_denied, QStringLiteral("no room"));
        };
    };
    const QByteArray before = bytes();
    QString error;
    EXPECT_FALSE(reports::edit_table_copy(path, rename(true), QStringLiteral("not copied: "), &error));
    // The text of the thrown error comes back as it is. The "not copied: " prefix belongs to a
    // failure of the copying itself, as the next case shows.
    EXPECT_EQ(error, "no room");
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(left(), QStringList());

    // The edit passed here does not throw, so the failure comes from the missing source file. The
    // message is then the prefix followed by the path.
    EXPECT_FALSE(reports::edit_table_copy(path + QStringLiteral(".gone"), rename(false), QStringLiteral("not copied: "),
                                          &error));
    EXPECT_EQ(error, QStringLiteral("not copied: ") + path + QStringLiteral(".gone"));

    ASSERT_TRUE(reports::edit_table_copy(path, rename(false), QStringLiteral("not copied: "), &error));
    auto t = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    QByteArray rec(t->record_length(), '\0');
    ASSERT_TRUE(t->read_record(1, rec.data()));
    // Character fields are padded with blanks to their full width, so the value is trimmed before
    // it is compared.
    EXPECT_EQ(t->decode(rec.constData(), 2).as_string().trimmed(), "XmlListener");
    EXPECT_EQ(left(), QStringList());
}

TEST_F(ReportOutput, ANewConfigurationTableIsMadeBesideTheProgramWithADeletedDebugRow) {
    QString path;
    ListenerReference r;
    r.text_variable = &path;
    // Shown for editing: the debug row's class changed, it stays deleted.
    prompts->expect_modal(QStringLiteral("frmOutputConfig"), [](QWidget* w) {
        // This runs inside the pr_frxoutput call below, while the form is modal, so it has to be
        // registered before that call.
        auto* f = qobject_cast<reports::OutputConfigForm*>(w);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), "Output Configuration Table");
        ASSERT_EQ(f->grdConfig->rowCount(), 1);
        // The check mark in column 0 shows the deleted state. The class name is in column 3 of the
        // grid but in field 2 of the record, so the two numberings must not be mixed up.
        EXPECT_EQ(f->grdConfig->item(0, 0)->checkState(), Qt::Checked);
        EXPECT_EQ(f->grdConfig->item(0, 3)->text(), "DebugListener");
        f->grdConfig->item(0, 3)->setText(QStringLiteral("XmlListener"));
        f->cmdOK->click();
    });
    ASSERT_TRUE(pr_frxoutput(Value::integer(-100), r));
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
    EXPECT_EQ(path, reports::getcurpath() + "OutputConfig.dbf");
    ASSERT_TRUE(reports::valid_output_config_table(path));
    // Making the table also registers it under -200, the key that an explicit -200 request uses,
    // so later requests read it without a further call.
    EXPECT_EQ(registry().text(QStringLiteral("-200")), path);
    auto t = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    ASSERT_EQ(t->record_count(), 1);
    QByteArray rec(t->record_length(), '\0');
    ASSERT_TRUE(t->read_record(1, rec.data()));
    // The first byte of a DBF record is its deletion flag, '*' for deleted and a blank for live.
    // The fields follow after it.
    EXPECT_EQ(rec[0], '*');
    EXPECT_EQ(t->decode(rec.constData(), 1).as_int(), 999);
    EXPECT_EQ(t->decode(rec.constData(), 2).as_string().trimmed(), "XmlListener");
    // The deleted row names no listener: type 999 takes the default class.
    QObject* debug = nullptr;
    ASSERT_TRUE(pr_frxoutput(Value::integer(999), into(debug)));
    // The row now says XmlListener, so getting a DebugListener shows that the class did not come
    // from the deleted row.
    EXPECT_TRUE(qobject_cast<reports::DebugListener*>(debug));
    // The table is closed before its file is removed, since some platforms refuse to delete an
    // open file. It was made in getcurpath() and not under the test's work folder, so the test
    // removes it itself.
    t.reset();
    QFile::remove(path);
}

TEST_F(ReportOutput, AWriterInObjectTypeModeWritesTheConfigurationObjectsDestination) {
    reports::pellix_previewer(Value::text(prog));
    QObject* config = reports::previewer_config();
    ASSERT_TRUE(config);
    auto* pdf = qobject_cast<reports::WriterListener*>(registry().object(QStringLiteral("10")));
    ASSERT_TRUE(pdf);
    const QString file = work + QStringLiteral("отчет.pdf");
    // write takes no file name: the registered listener reads its destination from the
    // configuration object and puts the outcome back there in lSaved.
    config->setProperty("cDestFile", file);
    FixedPages pages(2, QStringLiteral("строка"));
    QString error;
    EXPECT_TRUE(pdf->write(pages, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_TRUE(config->property("lSaved").toBool());
    // Without a destination nothing is written and that is said.
    config->setProperty("cDestFile", false);
    EXPECT_FALSE(pdf->write(pages, &error));
    EXPECT_FALSE(error.isEmpty());
    // lSaved was true after the first write, so a failed write has to reset it and not merely
    // leave it alone.
    EXPECT_FALSE(config->property("lSaved").toBool());
}

}  // namespace

namespace {

TEST_F(ReportOutput, ThePreviewOpensAtTheHelpersZoomLevelAndPagesSideBySide) {
    make_plan2({QStringLiteral("строка")});
    PreviewHelper h;
    h.nzoomlevel = 3;  // 50%: up to four pages
    h.ncanvascount = 2;
    h.AddReport(definition(QStringLiteral("zoom.frx"), 3));
    // Both start at 0, a value neither check accepts, so the test also fails if the window is not
    // shown. They are copied out inside the callback, before the window closes.
    int zoom = 0, shown = 0;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* w) {
        auto* pw = qobject_cast<report::PreviewWindow*>(w);
        ASSERT_TRUE(pw);
        zoom = pw->zoom_level();
        shown = pw->pages_shown();
        pw->close();
    });
    EXPECT_TRUE(h.RunReport()) << h.cerrors.toStdString();
    EXPECT_EQ(zoom, 3);
    EXPECT_EQ(shown, 2);
}

}  // namespace

namespace {

TEST_F(ReportOutput, ThePreviewsListenerComesFromTheOutputRoutine) {
    // A configuration table that names another class for the preview.
    ListenerReference name;
    // Without this row type 1 gives a CtrlListener, as the first test shows. Naming DebugListener
    // for it makes the table's influence visible in the preview.
    name.value = Value::text(config_table({{100, 1, QStringLiteral("DebugListener"), QString()}}));
    ASSERT_TRUE(pr_frxoutput(Value::integer(-200), name));
    make_plan2({QStringLiteral("строка")});
    PreviewHelper h;
    h.AddReport(definition(QStringLiteral("list.frx"), 1));
    QString listener_class;
    prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* w) {
        auto* pw = qobject_cast<report::PreviewWindow*>(w);
        ASSERT_TRUE(pw && pw->listener());
        // The class name is taken while the window and its listener are alive. metaObject gives
        // the name with its namespace, hence "reports::DebugListener" below.
        listener_class = QLatin1String(pw->listener()->metaObject()->className());
        pw->close();
    });
    EXPECT_TRUE(h.RunReport()) << h.cerrors.toStdString();
    EXPECT_EQ(listener_class, "reports::DebugListener");
    // The helper took it over: the registry holds no preview listener of its own now.
    EXPECT_FALSE(registry().GetKey(QStringLiteral("1")));
}

}  // namespace

namespace {

TEST_F(ReportOutput, ThePreviewApplicationsHelperTakesOnlyTheSetMembersOfTheirKind) {
    reports::pellix_previewer(Value::text(prog));
    QObject* config = reports::previewer_config();
    ASSERT_TRUE(config);
    // The members are set before the helper is asked for, because it takes its values from the
    // configuration object when it is handed out.
    config->setProperty("nZoomLevel", 3);
    config->setProperty("lShowSearch", false);
    // The argument's type chooses the action: a text sets the previewer up or releases it, while
    // this number returns the preview helper.
    PreviewHelper* h = reports::pellix_previewer(Value::integer(1));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nzoomlevel, 3);
    EXPECT_FALSE(h->lshowsearch);
    EXPECT_EQ(h->cdestfile(), "");  // the configuration object's cDestFile false is no file
    EXPECT_TRUE(h->lshowclose);  // lShowClose is null: not set
    reports::pellix_previewer(Value::text(QStringLiteral("RELEASE")));
}

}  // namespace

namespace {

TEST_F(ReportOutput, OnceInstalledThePreviewerServesAPreviewTheEngineShowsAlone) {
    FixedPages pages(3, QStringLiteral("страница"));
    auto show = [&](const std::function<void(report::PreviewWindow&)>& check) {
        // The window is built straight from pages, with no helper and no RunReport, as the engine
        // does when it shows a preview on its own. Any extension found on it must therefore come
        // from the installed previewer.
        report::PreviewWindow window(pages, {});
        prompts->expect_modal(QStringLiteral("PreviewWindow"), [&](QWidget* w) {
            check(*qobject_cast<report::PreviewWindow*>(w));
            w->close();
        });
        ui::prompts().run_modal(&window);
    };
    reports::pellix_previewer(Value::text(prog));
    QObject* config = reports::previewer_config();
    ASSERT_TRUE(config);
    config->setProperty("nZoomLevel", 2);
    show([](report::PreviewWindow& w) {
        EXPECT_TRUE(dynamic_cast<reports::ExtensionHandler*>(w.extension()));
        PreviewHelper* h = reports::active_preview();
        ASSERT_TRUE(h);
        EXPECT_FALSE(h->lextended);  // simplified mode
        // The helper and the window must refer to one and the same handler. The cast to QObject is
        // needed because extension() returns an interface pointer, while the helper keeps a
        // QObject.
        EXPECT_EQ(h->_oexhandler, dynamic_cast<QObject*>(w.extension()));
        EXPECT_EQ(w.zoom_level(), 2);  // the configuration object's zoom
    });
    // Taken out again, the engine's preview stays its own.
    reports::pellix_previewer(Value::text(QStringLiteral("RELEASE")));
    // The same kind of window over the same pages now gets no extension, so what was attached
    // before depended on the installation that RELEASE has undone.
    show([](report::PreviewWindow& w) { EXPECT_EQ(w.extension(), nullptr); });
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join(u'\n').toStdString();
}

}  // namespace
