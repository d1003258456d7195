/*
 * Drives the cell editor's save from typed text to the stored record, and checks what reaches the
 * grid's table, the mother table, the change history and the log. Command14 raises the save
 * question and Command16 answers it, leaving the editor open; Command15 raises the close question
 * when the text has changed, and Command18 saves and closes. The host window hands over the
 * mother's name in parentable and the history's in pclon, so both have to be set before the editor
 * opens. Refusals are read from the recorded message boxes. The last test calls the text
 * conversion directly, without a window.
 */
#include "editor_fixture.h"

#include "editor/cell_save.h"

namespace editor_test {

namespace {

// Reads one field of all records through the open cursor, with the filling blanks cut off so that
// plain texts can be compared. It moves the cursor and leaves it on the last record.
QStringList names(EditorTest&, tables::Cursor& c, const QString& f = QStringLiteral("name")) {
    QStringList out;
    for (qint64 r = 1; r <= c.reccount(); ++r) {
        c.go(r);
        out << core::rtrim(c.value(f).as_string());
    }
    return out;
}

}  // namespace

// Shortens the usual road to a save and the reading of its trace in the log, on top of the tables
// and windows of EditorTest.
class SaveTest : public EditorTest {
protected:
    // Opens an editor on record `recno` of t's name, types `text` and answers "да" to the save question.
    editor::CellEditor* save_stay(HostWindow* h, qint64 recno, const QString& text) {
        editor::CellEditor* e = open_editor(h, QStringLiteral("name"), recno);
        // Callers check the result before using it, since no editor means nothing was typed or
        // saved.
        if (!e) return nullptr;
        type_text(e, text);
        e->Command14_click();
        e->Command16_click();
        return e;
    }
    // Opening and closing an editor are logged too; this filter keeps just the rows of completed
    // saves, so their number is the number of saves.
    QStringList saved_rows() const { return log().filter(QStringLiteral("записана запись")); }
};

// A full save: the grid's record, the mother's record with the same key, one row of history and
// one row in the log.
TEST_F(SaveTest, SaveAndStayWritesTheTableTheMotherAndOneHistoryRow) {
    tables::Cursor& t = table(QStringLiteral("t"), 3);
    t.go(3);
    t.replace(QStringLiteral("num"), Value::number(12, 10, 0));  // records 2 and 3 share the key 12
    tables::Cursor& m = table(QStringLiteral("m"), 3);
    // The mother's keys run from 11 to 13, so this filter hides all her records. Without lifting
    // it the search for key 12 would find nothing, and without restoring it the user would lose a
    // filter.
    m.set_filter(QStringLiteral("num > 100"));  // the mother's filter is cleared for the search and put back
    tables::Cursor& hist = history(QStringLiteral("h"));
    HostWindow* h = host(QStringLiteral("t"));
    h->set(QStringLiteral("parentable"), Value::text(QStringLiteral("m")));
    h->set(QStringLiteral("pclon"), Value::text(QStringLiteral("h")));

    editor::CellEditor* e = save_stay(h, 2, QStringLiteral("новое"));
    ASSERT_TRUE(e);
    // Both record 2 and record 3 have num 12 here, so a search by key alone could not tell which
    // one was edited.
    EXPECT_EQ(names(*this, t), (QStringList{"имя 1", "новое", "имя 3"}));  // the edited record, not its twin
    EXPECT_EQ(column(QStringLiteral("m"), QStringLiteral("name")), (QStringList{"имя 1", "новое", "имя 3"}));
    EXPECT_EQ(m.filter_text(), "num > 100");
    // After the save type2 names the place in the mother that was written, as alias and field.
    EXPECT_EQ(e->type2.toLower(), "m.name");
    ASSERT_EQ(hist.reccount(), 1);
    hist.go(1);
    // The history row holds the new text, its own num, the key of the changed record in num2 and a
    // filled creation date.
    EXPECT_EQ(core::rtrim(hist.value(QStringLiteral("name")).as_string()), "новое");
    EXPECT_EQ(hist.value(QStringLiteral("num")).as_double(), 1);
    EXPECT_EQ(hist.value(QStringLiteral("num2")).as_double(), 12);
    EXPECT_FALSE(hist.value(QStringLiteral("created")).is_empty_date());
    EXPECT_EQ(saved_rows(), QStringList{"записана запись новое"});
    EXPECT_EQ(prompts->current_wait(), "запись произведена");
    EXPECT_FALSE(e->save_question_shown());
    // lzap marks the text as saved. It is what lets Command15 close at once below; a key typed
    // into the box clears it again.
    EXPECT_TRUE(e->lzap);
    e->Command15_click();  // saved: closes without the question
    EXPECT_TRUE(ui::forms().find(e->name()) == nullptr);

    // A second editor saves again: one more history row, one more log row.
    save_stay(h, 1, QStringLiteral("ещё"));
    EXPECT_EQ(hist.reccount(), 2);
    EXPECT_EQ(saved_rows().size(), 2);
}

// Save and close, with a history but no mother and with two records under key 12: only record 2
// may change, and the window must be gone afterwards.
TEST_F(SaveTest, SaveAndCloseWritesTheFoundRecordOnlyAndCloses) {
    tables::Cursor& t = table(QStringLiteral("t"), 3);
    t.go(3);
    t.replace(QStringLiteral("num"), Value::number(12, 10, 0));
    tables::Cursor& hist = history(QStringLiteral("h"));
    HostWindow* h = host(QStringLiteral("t"));
    h->set(QStringLiteral("pclon"), Value::text(QStringLiteral("h")));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_TRUE(e);
    // The name is kept because the editor is closed by the time it is looked up.
    const QString name = e->name();
    type_text(e, QStringLiteral("другое"));
    e->Command15_click();
    ASSERT_TRUE(e->close_question_shown());
    e->Command18_click();
    EXPECT_TRUE(ui::forms().find(name) == nullptr);
    EXPECT_EQ(names(*this, t), (QStringList{"имя 1", "другое", "имя 3"}));
    EXPECT_EQ(hist.reccount(), 0);  // no mother: save and close appends no history row
    EXPECT_EQ(saved_rows(), QStringList{"записана запись другое"});
}

// When parentable names the grid's own table, writing the mother would repeat the save just made,
// with a second history row for one change.
TEST_F(SaveTest, AMotherNamingTheGridsOwnTableGivesOneHistoryRowPerSave) {
    tables::Cursor& t = table(QStringLiteral("t"), 3);
    t.go(3);
    t.replace(QStringLiteral("num"), Value::number(12, 10, 0));
    tables::Cursor& hist = history(QStringLiteral("h"));
    HostWindow* h = host(QStringLiteral("t"));
    h->set(QStringLiteral("parentable"), Value::text(QStringLiteral("t")));
    h->set(QStringLiteral("pclon"), Value::text(QStringLiteral("h")));

    ASSERT_TRUE(save_stay(h, 1, QStringLiteral("первое")));  // the mother step is skipped
    EXPECT_EQ(hist.reccount(), 1);

    // Save and close as its own mother: still the edited record only, here
    // the second of the two that share the key.
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 3);
    ASSERT_TRUE(e);
    type_text(e, QStringLiteral("второе"));
    e->Command15_click();
    e->Command18_click();
    // Records 2 and 3 share key 12, and the editor was opened on 3. Record 2 keeps "имя 2", so the
    // edited record is picked by more than its key.
    EXPECT_EQ(names(*this, t), (QStringList{"первое", "имя 2", "второе"}));
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name")), (QStringList{"первое", "имя 2", "второе"}));
    // Save and close does append a row here, unlike the test above where no mother was named.
    EXPECT_EQ(hist.reccount(), 2);
    EXPECT_EQ(saved_rows().size(), 2);
}

// Mother and history may be given as files instead of open aliases. The save then opens them
// itself and has to close them again.
TEST_F(SaveTest, AMotherTableFileIsOpenedWrittenAndClosedWithItsHistoryFile) {
    table(QStringLiteral("t"), 2);
    table(QStringLiteral("mfile"), 2);
    // Closed right after it is made, so that the save finds no open alias and must go to the file.
    tables::session(1).close(QStringLiteral("mfile"));
    history(QStringLiteral("hfile"));
    tables::session(1).close(QStringLiteral("hfile"));
    HostWindow* h = host(QStringLiteral("t"));
    h->set(QStringLiteral("parentable"), Value::text(QStringLiteral("mfile.dbf")));  // in the work folder
    h->set(QStringLiteral("pclon"), Value::text(QStringLiteral("hfile.dbf")));
    editor::CellEditor* e = save_stay(h, 1, QStringLiteral("в файл"));
    ASSERT_TRUE(e);
    EXPECT_EQ(column(QStringLiteral("mfile"), QStringLiteral("name")), (QStringList{"в файл", "имя 2"}));
    // num2 holds the key of record 1, which is 11.
    EXPECT_EQ(column(QStringLiteral("hfile"), QStringLiteral("num2")), QStringList{"11"});
    // type2 still names the temporary alias the mother was opened under, though that alias is
    // closed by now.
    EXPECT_TRUE(e->type2.startsWith(QStringLiteral("t_table"), Qt::CaseInsensitive));
    // A cursor left open under such an alias would keep the file in use after the save.
    for (tables::Cursor* c : tables::session(1).cursors())
        EXPECT_FALSE(c->alias().startsWith(QStringLiteral("t_table"), Qt::CaseInsensitive));
}

// Editing the key num itself: the next save of the same editor finds the
// record under its new key.
TEST_F(SaveTest, ASavedKeyIsTheKeyOfTheNextSave) {
    table(QStringLiteral("t"), 3);
    editor::CellEditor* e = open_editor(host(QStringLiteral("t")), QStringLiteral("num"), 2);
    ASSERT_TRUE(e);
    // The first round turns key 12 into 55 and the second 55 into 56. The second can find its
    // record only if the editor took over 55 after the first save; a search for 12 would come back
    // empty.
    for (const char* typed : {"55", "56"}) {
        type_text(e, QString::fromLatin1(typed));
        e->Command14_click();
        e->Command16_click();
        // The boxes of both rounds are looked through, since the record is not cleared between
        // them.
        for (const auto& b : boxes()) EXPECT_NE(b.text, "запись не найдена") << typed;
        EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("num"))[1], QString::fromLatin1(typed));
    }
    EXPECT_EQ(e->drecno, 56);
}

// A filter on the grid's own table is respected in the search, unlike the mother's, which is
// lifted. A record hidden since the editor opened therefore counts as not found.
TEST_F(SaveTest, AHiddenRecordIsNotFoundAndNothingIsWritten) {
    tables::Cursor& t = table(QStringLiteral("t"), 2);
    HostWindow* h = host(QStringLiteral("t"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_TRUE(e);
    // Set after the editor opened, so the editor still holds key 12 while the table no longer
    // shows it.
    t.set_filter(QStringLiteral("num <> 12"));
    type_text(e, QStringLiteral("скрыто"));
    e->Command15_click();
    e->Command18_click();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, "запись не найдена");
    EXPECT_EQ(boxes().back().title, "Сетевое сообщение");
    EXPECT_EQ(boxes().back().message.timeout_ms, 500);
    EXPECT_TRUE(ui::forms().find(e->name()) != nullptr);  // stays open with its question
    EXPECT_TRUE(e->close_question_shown());
    EXPECT_EQ(prompts->current_wait(), "");  // no "processing" notice is left behind
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[1], "имя 2");
    EXPECT_TRUE(saved_rows().isEmpty());
}

// Two filters compete: the one known when the editor was opened and the one set later. The save
// must leave the later one in force and the cursor on the edited record.
TEST_F(SaveTest, TheFilterInForceWhenTheSaveStartsIsTheOneRestored) {
    tables::Cursor& t = table(QStringLiteral("t"), 3);
    HostWindow* h = host(QStringLiteral("t"));
    h->grid_->Total_Filtr = QStringLiteral("num > 0");  // the filter the editor was opened under
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 3);
    ASSERT_TRUE(e);
    // Record 3 has key 13 and stays visible under this filter, so the save itself goes through.
    t.set_filter(QStringLiteral("num >= 12"));
    type_text(e, QStringLiteral("фильтр"));
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(t.filter_text(), "num >= 12");
    EXPECT_EQ(t.recno(), 3);
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[2], "фильтр");
}

// Each case ends in exactly one message that names the cause, leaves the question open and changes
// nothing in the file.
TEST_F(SaveTest, RefusedOrFailedSavesSayWhyOnceAndReportNoSuccess) {
    table(QStringLiteral("t"), 2);
    HostWindow* h = host(QStringLiteral("t"));
    // Blanks beyond the width are only the field's filling: that text is saved.
    editor::CellEditor* fits = save_stay(h, 2, QStringLiteral("новое") + QString(30, u' '));
    ASSERT_TRUE(fits);
    EXPECT_EQ(prompts->current_wait(), "запись произведена");
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[1], "новое");
    fits->Command15_click();
    // act runs between the opening of the editor and the typing, and spoils what the save relies
    // on. The two cases about the value itself do nothing there, because their typed text is the
    // cause. message_part is searched in the box in any letter case.
    const struct {
        const char* what;
        std::function<void(EditorTest&, editor::CellEditor*&)> act;
        const char* message_part;
    } cases[] = {
        // Typed after the blanks that fill the field: the part beyond its width would be lost.
        {"text longer than the field", [](EditorTest&, editor::CellEditor*&) {}, "name:"},
        {"alias closed",
         [](EditorTest&, editor::CellEditor*& e) {
             e = nullptr;
             tables::session(1).close(QStringLiteral("t"));
         },
         "t"},
        {"another table under the alias",
         [](EditorTest& f, editor::CellEditor*&) {
             // The alias stays t but the file behind it becomes another one. A save that trusted
             // the alias alone would write into a table the editor was never opened on.
             tables::session(1).close(QStringLiteral("t"));
             f.table(QStringLiteral("other"), 2);
             tables::session(1).close(QStringLiteral("other"));
             tables::session(1).use(f.path(QStringLiteral("other")), {.alias = QStringLiteral("t"), .area = 0});
         },
         "t"},
        {"numeric overflow", [](EditorTest&, editor::CellEditor*&) {}, "amount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case with the closed alias leaves t unopened, so it is opened again and the grid is
        // bound to it anew before the next editor.
        if (!tables::session(1).used(QStringLiteral("t"))) {
            tables::session(1).use(path(QStringLiteral("t")), {.alias = QStringLiteral("t"), .area = 0});
            h->grid_->set_RecordSource(QStringLiteral("t"));
        }
        const bool overflow = QString::fromUtf8(c.what) == QStringLiteral("numeric overflow");
        const bool too_long = QString::fromUtf8(c.what) == QStringLiteral("text longer than the field");
        editor::CellEditor* e = open_editor(h, overflow ? QStringLiteral("amount") : QStringLiteral("name"), 1);
        ASSERT_TRUE(e);
        // The case that closes the alias sets e to null, so the typing and the clicks below go
        // through this second pointer.
        editor::CellEditor* keep = e;
        c.act(*this, e);
        type_text(keep, overflow   ? QStringLiteral("123456789012345")
                        : too_long ? QStringLiteral("имя 1               ещё")
                                   : QStringLiteral("нельзя"));
        // Cleared so that the count of boxes below covers this save alone.
        prompts->clear_records();
        keep->Command14_click();
        keep->Command16_click();
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(b[0].text.contains(QLatin1String(c.message_part), Qt::CaseInsensitive)) << b[0].text.toStdString();
        EXPECT_NE(prompts->current_wait(), "запись произведена");
        EXPECT_TRUE(keep->save_question_shown());
        // Answers no: the editor closes and the typed text is dropped.
        keep->Command19_click();
    }
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("name"))[0], "имя 1");
    EXPECT_EQ(column(QStringLiteral("t"), QStringLiteral("amount"))[0], "1.500");
    EXPECT_EQ(saved_rows().size(), 1);  // the save that fitted

    // A data session closed since the editor opened: refused, nothing written.
    const int gone = tables::new_session().id();
    tables::release_session(gone);
    // The save is filled in by hand and called without an editor, as its session no longer exists
    // to open one in.
    editor::CellSave cs;
    cs.session = gone;
    cs.cselect = QStringLiteral("t");
    cs.field = QStringLiteral("name");
    cs.value = Value::text(QStringLiteral("нельзя"));
    cs.key = 11;
    const editor::SaveOutcome o = editor::save_cell(cs);
    EXPECT_EQ(o.status, editor::SaveOutcome::refused);
    // The message has to tell which session is missing.
    EXPECT_TRUE(o.message.contains(QString::number(gone))) << o.message.toStdString();
    EXPECT_FALSE(o.grid_written);
}

// A mother table or change history that cannot be written ends the save with
// one message naming that table; success is not reported and no history row
// claims a change the mother never got.
TEST_F(SaveTest, AMotherOrHistoryThatCannotBeWrittenIsNamedAndNoSuccessIsShown) {
    // In the first round the mother refuses the write, in the second the history does.
    for (const char* locked : {"m", "h"}) {
        SCOPED_TRACE(locked);
        tables::Session& s = tables::session(1);
        // The second round builds the same three tables again, so the aliases left from the first
        // have to be closed beforehand.
        for (const char* a : {"t", "m", "h"})
            if (s.used(QLatin1String(a))) s.close(QLatin1String(a));
        table(QStringLiteral("t"), 2);
        table(QStringLiteral("m"), 2);
        history(QStringLiteral("h"));
        s.close(QLatin1String(locked));
        // Opened read-only, the table can still be found and searched; it is the write that fails.
        s.use(path(QLatin1String(locked)), {.alias = QLatin1String(locked), .area = 0, .read_only = true});
        HostWindow* h = host(QStringLiteral("t"));
        h->set(QStringLiteral("parentable"), Value::text(QStringLiteral("m")));
        h->set(QStringLiteral("pclon"), Value::text(QStringLiteral("h")));
        prompts->clear_records();
        editor::CellEditor* e = save_stay(h, 1, QStringLiteral("новое"));
        ASSERT_TRUE(e);
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(b[0].text.contains(QLatin1String(locked), Qt::CaseInsensitive)) << b[0].text.toStdString();
        EXPECT_NE(prompts->current_wait(), "запись произведена");
        // Empty in both rounds: with m locked the mother's failure comes before the history, and
        // with h locked the history cannot take a row.
        EXPECT_EQ(s.get(QStringLiteral("h")).reccount(), 0);
        e->Command19_click();
        // The host goes before the next round closes and rebuilds the tables its grid shows;
        // running the events lets pending work finish first.
        h->Release();
        QApplication::processEvents();
    }
}

// Without a num field the record number stands in for the key, which works for a table in a file.
// A cursor made as a query result has no such fallback and is refused.
TEST_F(SaveTest, ATableWithoutNumIsSavedByRecordNumberOrRefused) {
    auto& plain = tables::session(1).create_table(path(QStringLiteral("plain")), {{"name", 'C', 10}},
                                                  {.alias = QStringLiteral("plain"), .area = 0});
    plain.append({Value::text(QStringLiteral("один"))});
    plain.append({Value::text(QStringLiteral("два"))});
    HostWindow* h = host(QStringLiteral("plain"));
    editor::CellEditor* e = open_editor(h, QStringLiteral("name"), 2);
    ASSERT_TRUE(e);
    // Here the 2 is the record number, as the table has no num to take a key from.
    EXPECT_EQ(e->drecno, 2);
    type_text(e, QStringLiteral("второй"));
    e->Command14_click();
    e->Command16_click();
    EXPECT_EQ(column(QStringLiteral("plain"), QStringLiteral("name")), (QStringList{"один", "второй"}));

    // Created as a cursor, not with create_table and a path like the table above.
    auto& cur = tables::session(1).create_cursor(QStringLiteral("res"), {{"name", 'C', 10}});
    cur.append({Value::text(QStringLiteral("ряд"))});
    HostWindow* h2 = host(QStringLiteral("res"));
    e = open_editor(h2, QStringLiteral("name"), 1);
    ASSERT_TRUE(e);
    type_text(e, QStringLiteral("нет"));
    prompts->clear_records();
    e->Command14_click();
    e->Command16_click();
    ASSERT_EQ(boxes().size(), 1u);
    // The refusal names the field that is lacking.
    EXPECT_TRUE(boxes()[0].text.contains(QStringLiteral("num")));
    cur.go(1);
    EXPECT_EQ(core::rtrim(cur.value(QStringLiteral("name")).as_string()), "ряд");
}

TEST(ConvertText, ByTheFieldType) {
    using editor::convert_text;
    // A logical value, so that it cannot be mistaken for a converted number or date.
    const Value keep = Value::logical(true);
    // Rounded to the field's 4 decimals, not cut: 12.345678 becomes 12.3457.
    EXPECT_EQ(convert_text(QStringLiteral("12.345678"), 'N', 4, keep).as_double(), 12.3457);
    // Leading blanks are skipped and the comma ends the number, so "-3,75" gives -3 and not -3.75.
    EXPECT_EQ(convert_text(QStringLiteral("  -3,75"), 'N', 2, keep).as_double(), -3);
    // Text that does not begin with a number counts as zero, without an error.
    EXPECT_EQ(convert_text(QStringLiteral("abc"), 'N', 2, keep).as_double(), 0);
    // What cannot be read as a date becomes an empty date.
    EXPECT_TRUE(convert_text(QStringLiteral("не дата"), 'D', 0, keep).is_empty_date());
    // Read as day, month, year: the 5th of February.
    EXPECT_EQ(convert_text(QStringLiteral("05.02.2024"), 'D', 0, keep).as_qdate(), QDate(2024, 2, 5));
    EXPECT_TRUE(convert_text(QStringLiteral("x"), 'L', 0, keep).as_bool());
    EXPECT_TRUE(convert_text(QStringLiteral("текст"), 'M', 0, keep).is_memo());
}

}  // namespace editor_test
